// The filter kernels over every kind of period the fast kernel lays its blocks of six
// outputs on, and over calls that start and end anywhere in a period: each output
// against the double-precision reference, and nothing written past a call's outputs.
#include <gtest/gtest.h>

#include <cmath>
#include <algorithm>

#include "tests/resample/fsconv_reference.h"

namespace {

struct PeriodCase {
    const char *what;
    int32_t in, out;
};

const PeriodCase kPeriods[] = {
    {"147 phases, the last block overlapping the one before", 48000, 44100},
    {"160 phases, more outputs than inputs", 44100, 48000},
    {"147 phases, twice the taps", 96000, 44100},
    {"320 phases, fewer than five periods a call", 11025, 8000},
    {"6 phases, one block a period", 8000, 48000},
    {"a period of three cycles of 20 phases, few outputs a call", 176400, 8000},
    {"4 phases, rows in slot order", 11025, 44100},
    {"1 phase", 96000, 48000},
};

// Call sizes from a single frame to the largest, so that calls begin and end before,
// inside and after whole blocks, within one period or over many; and calls of a few
// frames, which begin at every place of the period in turn.
const std::vector<int32_t> kCallSizes = {1,   2,   3,   5,   8,   13,   21,   34,   55, 89,
                                         144, 233, 377, 610, 987, 1597, 2584, 4096, 0};
const std::vector<int32_t> kCallPatterns[] = {kCallSizes, {3}, {10}};

TEST(FsconvKernel, EveryOutputMatchesTheReference)
{
    for (const KernelCase &kc : Kernels()) {
        for (const PeriodCase &pc : kPeriods) {
            for (const std::vector<int32_t> &sizes : kCallPatterns) {
                for (int32_t channels : {1, 3}) {
                    StatePtr s = MakeState(pc.in, pc.out, channels);
                    ASSERT_TRUE(s);
                    s->pKernel = kc.kernel;
                    std::vector<Plane> x;
                    for (int32_t c = 0; c < channels; ++c) {
                        x.push_back(Noise(12000, static_cast<uint32_t>(10 + c)));
                    }
                    const std::vector<Plane> y = RunStream(s.get(), x, sizes);
                    for (int32_t c = 0; c < channels; ++c) {
                        const std::vector<double> ref = ReferenceOutput(*s, x[static_cast<size_t>(c)]);
                        const Plane &got = y[static_cast<size_t>(c)];
                        ASSERT_EQ(got.size(), ref.size());
                        for (size_t k = 0; k < ref.size(); ++k) {
                            ASSERT_NEAR(got[k], ref[k], 2e-5)
                                << kc.name << ", " << pc.what << ", calls of " << sizes[0] << " frames on, channel "
                                << c << " of " << channels << ", output " << k;
                        }
                    }
                }
            }
        }
    }
}

// The kernels write the outputs of the call and not one more: the output planes have
// room for the most a call can give, and what lies past the call's outputs is the
// caller's.
TEST(FsconvKernel, WritesNothingPastTheOutputsOfTheCall)
{
    const float sentinel = std::nanf("");
    for (const KernelCase &kc : Kernels()) {
        for (const PeriodCase &pc : kPeriods) {
            for (int32_t channels : {1, 3}) {
                StatePtr s = MakeState(pc.in, pc.out, channels);
                s->pKernel = kc.kernel;
                const auto room = static_cast<size_t>(fsconv_max_output(s.get()));
                std::vector<Plane> out(static_cast<size_t>(channels), Plane(room));
                std::vector<float *> planes;
                for (Plane &p : out) {
                    planes.push_back(p.data());
                }
                const Plane x = Noise(4096, 5);
                for (int32_t n : kCallSizes) {
                    for (int32_t c = 0; c < channels; ++c) {
                        std::copy_n(x.begin(), n, fsconv_input_planes(s.get())[c]);
                        std::fill(out[static_cast<size_t>(c)].begin(), out[static_cast<size_t>(c)].end(), sentinel);
                    }
                    const auto count = static_cast<size_t>(fsconv_process(s.get(), planes.data(), n));
                    for (const Plane &p : out) {
                        for (size_t k = 0; k < room; ++k) {
                            ASSERT_EQ(std::isnan(p[k]), k >= count)
                                << kc.name << ", " << pc.what << ", " << channels << " channels, call of " << n
                                << " frames: output " << k << " of " << count;
                        }
                    }
                }
            }
        }
    }
}

} // namespace
