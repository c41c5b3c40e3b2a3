#include "tests/components/double_object.h"

namespace {

std::atomic<long> g_cLiveDoubles{0};

} // namespace

long LiveDoubles()
{
    return g_cLiveDoubles.load();
}

void CountDoubleBorn()
{
    ++g_cLiveDoubles;
}

void CountDoubleDied()
{
    --g_cLiveDoubles;
}
