#include "tests/components/double_object.h"

namespace {

std::atomic<long> g_cLiveDoubles{0};

} // namespace

long LiveDoubles() { return g_cLiveDoubles.load(); }

std::atomic<long> *LiveDoubleCount() { return &g_cLiveDoubles; }
