/*
 * Checks the rate converter from its design numbers up to its filtered output. States from
 * MakeState are compared with fixed values and with a windowed sinc recomputed here, then frame
 * counts are checked at the edges of calls, and whole streams go through RunStream to be held
 * against ReferenceOutput. Several tests read the fields of the state directly, so a change to the
 * default design needs new expectations here. Throughout, L / M is the reduced ratio of output to
 * input rate (nUp, nDown) and H is nHalfTaps.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "resample/fsconv_core.h"
#include "tests/resample/fsconv_reference.h"

namespace {

// Tests that loop over this list twice cover 169 ordered pairs, equal rates included. The maxima
// in LargestTablesStayBounded depend on its contents.
const int32_t kRates[] = {8000, 11025, 12000, 16000, 22050, 24000, 32000, 44100, 48000, 88200, 96000, 176400, 192000};

// One row of expected design values. d is the common divisor of the rates: 48000 and 44100 share
// 300, which gives L = 147 and M = 160.
struct WorkedValues {
    int32_t in, out, d, L, M, cutoff, N, H, maxOut;
};

TEST(FsconvCore, WorkedValuesOfTheDefaultDesign)
{
    // The cutoffs are 0.475 of the lower rate, rounded: 44100 gives 20948. maxOut is ceil(4096 L /
    // M) + 1 for calls of up to 4096 frames: 4096 x 147 / 160 = 3763.2, so 3764 + 1 = 3765.
    const WorkedValues rows[] = {
        {48000, 44100, 300, 147, 160, 20948, 80, 40, 3765},  {44100, 48000, 300, 160, 147, 20948, 74, 37, 4460},
        {96000, 44100, 300, 147, 320, 20948, 159, 79, 1883}, {22050, 44100, 22050, 2, 1, 10474, 74, 37, 8193},
        {11025, 8000, 25, 320, 441, 3800, 101, 50, 2974},    {192000, 8000, 8000, 1, 24, 3800, 1741, 870, 172},
    };
    for (const WorkedValues &r : rows) {
        SCOPED_TRACE(testing::Message() << r.in << " -> " << r.out);
        StatePtr s = MakeState(r.in, r.out);
        ASSERT_TRUE(s);
        EXPECT_EQ(s->nUp, r.L);
        EXPECT_EQ(s->nDown, r.M);
        EXPECT_EQ(r.out / s->nUp, r.d);
        EXPECT_EQ(s->nCutoff, r.cutoff);
        // The division rounds down for an odd N, so 159 gives 79 and 101 gives 50.
        EXPECT_EQ(s->nHalfTaps, r.N / 2);
        EXPECT_EQ(s->nHalfTaps, r.H);
        EXPECT_EQ(s->nHistory, 2 * r.H);
        EXPECT_EQ(s->nPos, 3 * r.L * r.H);
        EXPECT_FLOAT_EQ(s->fAttenuation, 60.0f);
        EXPECT_FLOAT_EQ(s->fGain, 1.0f);
        EXPECT_EQ(fsconv_max_output(s.get()), r.maxOut);
        // One entry past the last phase leads back to phase 0, so index L is valid in ppPhase.
        EXPECT_EQ(s->ppPhase[r.L], s->ppPhase[0]);
    }
}

// The phase tables hold the Kaiser-windowed sinc at the taps the layout names:
// phase p entry t is h((H - 1 - t) L + p), phase 0 entry t is h((H - t) L).
TEST(FsconvCore, PhaseTablesHoldTheWindowedSinc)
{
    for (auto [in, out] : {std::pair{48000, 44100}, std::pair{22050, 44100}, std::pair{11025, 8000}}) {
        StatePtr s = MakeState(in, out);
        ASSERT_TRUE(s);
        const int64_t L = s->nUp;
        const int64_t H = s->nHalfTaps;
        const double K = static_cast<double>(L * H);
        // Kaiser's formula for the window shape at the default attenuation of 60 dB, about 5.65.
        // It has to change together with the fAttenuation expected above.
        const double beta = 0.1102 * (60.0 - 8.7);
        const double f = 2.0 * s->nCutoff / (static_cast<double>(L) * in);
        // h divides by k and so cannot be evaluated at the centre; fCentre is checked on its own
        // against the limit L f = 2 nCutoff / in. The loops below keep k between 1 and L H, which
        // also keeps the square root's argument from going negative.
        auto h = [&](int64_t k) {
            const double r = static_cast<double>(k) / K;
            const double w = std::cyl_bessel_i(0.0, beta * std::sqrt(1.0 - r * r)) / std::cyl_bessel_i(0.0, beta);
            return static_cast<double>(L) * std::sin(M_PI * f * static_cast<double>(k)) /
                   (M_PI * static_cast<double>(k)) * w;
        };
        EXPECT_NEAR(s->fCentre, 2.0 * s->nCutoff / in, 1e-6);
        for (int64_t p = 0; p < L; ++p) {
            for (int64_t t = 0; t < H; ++t) {
                const int64_t k = p == 0 ? (H - t) * L : (H - 1 - t) * L + p;
                ASSERT_NEAR(s->ppPhase[p][t], h(k), 2e-6) << "phase " << p << " tap " << t;
            }
        }
    }
}

TEST(FsconvCore, CreationRefusesWhatCannotBeFormed)
{
    // Each row spoils one aspect of an otherwise plausible request. The cutoff 22050 is exactly
    // half the lower rate, so the limit itself is refused too. With an input rate of 1 that half
    // is 0.5, and no positive whole cutoff lies below it.
    struct Case {
        int32_t in, out, channels, maxIn, cutoff;
    } cases[] = {
        {0, 44100, 1, 4096, 0},
        {48000, 0, 1, 4096, 0},
        {-48000, 44100, 1, 4096, 0},
        {48000, 44100, 0, 4096, 0},
        {48000, 44100, 1, 0, 0},
        {48000, 44100, 1, 4096, 22050},
        {48000, 44100, 1, 4096, 30000},
        {1, 2, 1, 4096, 0},
        // Coprime rates this close need more phases than 32-bit positions can count.
        {1000001, 1000003, 1, 4096, 0},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(fsconv_create(c.in, c.out, c.channels, c.maxIn, 0.0f, c.cutoff), nullptr)
            << c.in << " -> " << c.out << " channels " << c.channels << " maxIn " << c.maxIn << " cutoff " << c.cutoff;
    }
}

TEST(FsconvCore, FrameCountsAtTheEdges)
{
    StatePtr s = MakeState(48000, 44100);
    std::vector<Plane> out(1, Plane(static_cast<size_t>(fsconv_max_output(s.get()))));
    float *planes[] = {out[0].data()};
    EXPECT_EQ(fsconv_flush(s.get(), planes), 0) << "nothing to flush right after creation";
    // Output 0 is centred on input 0 and reaches H frames ahead, so it needs H + 1 = 41 frames;
    // with 40 nothing comes out yet.
    EXPECT_EQ(fsconv_process(s.get(), planes, s->nHalfTaps), 0) << "H frames on a fresh state";
    EXPECT_EQ(fsconv_flush(s.get(), planes), 37) << "ceil(40 x 147 / 160) from the frames kept";
    // This count holds only because the flush above began a new stream; the 40 earlier frames no
    // longer matter.
    EXPECT_EQ(fsconv_process(s.get(), planes, 2048), 1845);
    // Output 1845 is centred at input 2008.16 and needs input 2048: the next frame brings it.
    std::vector<int32_t> counts;
    for (int i = 0; i < 12; ++i) {
        counts.push_back(fsconv_process(s.get(), planes, 1));
    }
    // Outputs lie 160 / 147, about 1.088, input frames apart, so now and then a frame completes
    // none. Output 1854 is centred at 2017.96 and output 1855 at 2019.05; no centre falls between
    // 2018 and 2019, hence the 0 in the eleventh place.
    EXPECT_EQ(counts, (std::vector<int32_t>{1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0, 1}));
    EXPECT_GT(fsconv_flush(s.get(), planes), 0);
    EXPECT_EQ(fsconv_flush(s.get(), planes), 0) << "a second flush gives nothing";
    // A negative count and one above the 4096 frames allowed per call are both refused with -1,
    // not clamped.
    EXPECT_EQ(fsconv_process(s.get(), planes, -1), -1);
    EXPECT_EQ(fsconv_process(s.get(), planes, 4097), -1);

    StatePtr up = MakeState(8000, 48000);
    EXPECT_EQ(fsconv_max_output(up.get()), 24577);
}

// 100 frames at 22050 -> 44100 give 200 frames; an impulse at input 0 returns the
// filter itself with its centre at output 0: h(0) there, h(k) at output k.
TEST(FsconvCore, OutputZeroIsCentredOnInputZero)
{
    StatePtr s = MakeState(22050, 44100);
    Plane impulse(100, 0.0f);
    impulse[0] = 1.0f;
    const std::vector<Plane> y = RunStream(s.get(), {impulse}, {100});
    ASSERT_EQ(y[0].size(), 200u);
    const int32_t H = s->nHalfTaps;
    EXPECT_FLOAT_EQ(y[0][0], s->fCentre);
    for (int32_t k = 1; k < 2 * H; ++k) {
        const int32_t p = k % 2;
        // With L = 2 the parity of k picks the phase, and entries run backwards from the centre.
        // For H = 37, k = 3 reads phase 1 entry 35 and k = 4 reads phase 0 entry 35.
        const float hk = p == 0 ? s->ppPhase[0][H - k / 2] : s->ppPhase[1][H - 1 - k / 2];
        ASSERT_NEAR(y[0][static_cast<size_t>(k)], hk, 1e-7) << "output " << k;
    }
}

// Over a whole stream the engine gives ceil(frames x L / M) frames, for every pair.
TEST(FsconvCore, StreamTotalsForEveryPairOfRates)
{
    const int64_t frames = 5000;
    for (int32_t in : kRates) {
        for (int32_t out : kRates) {
            StatePtr s = MakeState(in, out);
            ASSERT_TRUE(s) << in << " -> " << out;
            const std::vector<Plane> y = RunStream(s.get(), {Plane(frames, 0.25f)}, {2048, 1, 700});
            // The total must not depend on how the calls cut the stream. For 48000 -> 44100, 5000
            // x 147 / 160 = 4593.75 gives 4594.
            EXPECT_EQ(static_cast<int64_t>(y[0].size()), CeilFrames(frames, *s)) << in << " -> " << out;
        }
    }
}

// Coefficients and history stay bounded for every pair; the largest ones still filter exactly.
TEST(FsconvCore, LargestTablesStayBounded)
{
    int64_t largestTaps = 0;
    int32_t largestHistory = 0;
    for (int32_t in : kRates) {
        for (int32_t out : kRates) {
            StatePtr s = MakeState(in, out, 8);
            ASSERT_TRUE(s);
            largestTaps = std::max<int64_t>(largestTaps, int64_t{s->nUp} * s->nHalfTaps);
            largestHistory = std::max(largestHistory, s->nHistory);
        }
    }
    EXPECT_EQ(largestTaps, 2560 * 37) << "11025 -> 192000";
    EXPECT_EQ(largestHistory, 2 * 870) << "192000 -> 8000";

    // The two extremes found above, and the reverse of the first, which has few phases but steps
    // 2560 of them per output.
    for (auto [in, out] : {std::pair{11025, 192000}, std::pair{192000, 8000}, std::pair{192000, 11025}}) {
        StatePtr s = MakeState(in, out);
        const Plane x = Noise(6000, 7);
        const std::vector<double> ref = ReferenceOutput(*s, x);
        const std::vector<Plane> y = RunStream(s.get(), {x}, {4096});
        ASSERT_EQ(y[0].size(), ref.size());
        for (size_t k = 0; k < ref.size(); ++k) {
            ASSERT_NEAR(y[0][k], ref[k], 2e-5) << in << " -> " << out << " output " << k;
        }
    }
}

// Every kernel matches the literal double-precision evaluation output by output, over
// calls of awkward sizes (0, 1, below H, the largest), for several channel counts.
TEST(FsconvCore, FilteredValuesMatchTheReference)
{
    const std::pair<int32_t, int32_t> pairs[] = {{48000, 44100}, {44100, 48000}, {96000, 44100}, {22050, 44100},
                                                 {11025, 8000},  {48000, 48000}, {96000, 48000}};
    for (const KernelCase &kc : Kernels()) {
        for (auto [in, out] : pairs) {
            for (int32_t channels : {1, 2, 3, 8}) {
                StatePtr s = MakeState(in, out, channels);
                // Replacing the kernel after creation runs each one on tables built the same way;
                // it has to happen before the first frames are processed.
                s->pKernel = kc.kernel;
                std::vector<Plane> x;
                for (int32_t c = 0; c < channels; ++c) {
                    // Each channel gets its own noise seed, so a kernel that mixed up channels
                    // would not match.
                    x.push_back(Noise(9000, static_cast<uint32_t>(c + 1)));
                }
                const std::vector<Plane> y = RunStream(s.get(), x, {0, 1, 17, 4096, 2048, 3});
                for (int32_t c = 0; c < channels; ++c) {
                    const std::vector<double> ref = ReferenceOutput(*s, x[static_cast<size_t>(c)]);
                    const Plane &got = y[static_cast<size_t>(c)];
                    ASSERT_EQ(got.size(), ref.size());
                    for (size_t k = 0; k < ref.size(); ++k) {
                        ASSERT_NEAR(got[k], ref[k], 1e-5) << kc.name << " " << in << " -> " << out << " channel " << c
                                                          << " of " << channels << " output " << k;
                    }
                }
            }
        }
    }
}

// After a flush the state starts a new stream: the same input gives the same output.
TEST(FsconvCore, FlushStartsANewStream)
{
    StatePtr s = MakeState(44100, 48000, 2);
    const std::vector<Plane> x = {Noise(3000, 3), Noise(3000, 4)};
    const std::vector<Plane> first = RunStream(s.get(), x, {1000});
    const std::vector<Plane> second = RunStream(s.get(), x, {1000});
    // The comparison is exact: history or position left over from the first stream would show as a
    // different value or length.
    EXPECT_EQ(first, second);
}

} // namespace
