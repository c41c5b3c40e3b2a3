/*
 * Checks CFsconv, which takes and returns interleaved floats, against the planar core and against
 * its own limits. The first test sends the same noise through both and compares the joined outputs
 * for exact equality, so each stream goes through configure, process calls and then one flush. The
 * others reconfigure a single object through accepted and refused settings, and look at what a
 * call that yields no frames does to the caller's buffer. Frame counts are per channel, so
 * pointers and buffer sizes are multiplied by the channel count.
 */
#include <gtest/gtest.h>

#include "resample/fsconv.h"
#include "tests/resample/fsconv_reference.h"

namespace {

struct QualityRow {
    int bits, quality;
    float attenuation;
    int32_t cutoff; // for 48000 -> 44100, half the lower rate being 22050
};

// Interleaved frames of `channels` noise planes.
std::vector<float> Interleave(const std::vector<Plane> &planes)
{
    std::vector<float> v;
    // The outer loop runs over frames, so planes {a0, a1} and {b0, b1} become a0, b0, a1, b1. The
    // planes must be equally long, as the first one sets the frame count.
    for (size_t i = 0; i < planes[0].size(); ++i) {
        for (const Plane &p : planes) {
            v.push_back(p[i]);
        }
    }
    return v;
}

// CFsconv's output for a stream equals, frame for frame and channel for channel, the
// core's planar output with the attenuation and cut-off that the width and quality select.
TEST(Fsconv, QualityTableAndInterleavedCopies)
{
    // The cut-offs are truncated fractions of 22050: 0.96 gives 21168, and 0.97 gives 21388.5,
    // stored as 21388.
    const QualityRow rows[] = {
        {8, 0, 48, 21168},   {8, 1, 48, 21168},   {8, 2, 48, 21388},   {8, 3, 48, 21609},  {8, 4, 48, 21829},
        {8, 5, 48, 20947},   {16, 0, 0, 0},       {16, 1, 70, 21168},  {16, 2, 80, 21388}, {16, 3, 90, 21609},
        {16, 4, 96, 21829},  {16, 7, 0, 0},       {24, 0, 0, 0},       {24, 1, 70, 21168}, {24, 2, 100, 21388},
        {24, 3, 120, 21609}, {24, 4, 144, 21829}, {32, 4, 144, 21829}, {32, -1, 0, 0},
    };
    const int channels = 3;
    const std::vector<Plane> planes = {Noise(5000, 11), Noise(5000, 12), Noise(5000, 13)};
    const std::vector<float> frames = Interleave(planes);
    for (const QualityRow &r : rows) {
        SCOPED_TRACE(testing::Message() << r.bits << " bits, quality " << r.quality);
        StatePtr core(fsconv_create(48000, 44100, channels, 4096, r.attenuation, r.cutoff));
        const std::vector<float> expected = Interleave(RunStream(core.get(), planes, {4096}));

        CFsconv conv;
        ASSERT_EQ(conv.Configure(48000, 44100, r.bits, channels, r.quality, 0), 4096);
        ASSERT_EQ(conv.GetMaxOutputFrames(), fsconv_max_output(core.get()));
        std::vector<float> got;
        std::vector<float> out(static_cast<size_t>(conv.GetMaxOutputFrames() * channels));
        // The 5000 frames go in as 4096 and then 904, the same split RunStream uses for the core.
        for (size_t pos = 0; pos < 5000; pos += 4096) {
            const int n = static_cast<int>(std::min<size_t>(4096, 5000 - pos));
            const int count = conv.Process(n, frames.data() + pos * channels, out.data());
            got.insert(got.end(), out.begin(), out.begin() + count * channels);
        }
        const int tail = conv.Flush(out.data());
        got.insert(got.end(), out.begin(), out.begin() + tail * channels);
        EXPECT_EQ(got, expected);
    }
}

TEST(Fsconv, ConfigureLimits)
{
    CFsconv conv;
    EXPECT_EQ(conv.GetMaxOutputFrames(), 0);
    EXPECT_EQ(conv.Configure(48000, 44100, 16, 8, 0, 4096), 4096) << "eight channels fit";
    // 4096 x 147 / 160 is 3763.2, so the bound is that rounded up plus one; below, 4096 x 6 plus
    // one gives 24577.
    EXPECT_EQ(conv.GetMaxOutputFrames(), 3765);
    EXPECT_EQ(conv.Configure(8000, 48000, 16, 1, 0, 0), 4096) << "reconfigured; maxIn 0 selects 4096";
    EXPECT_EQ(conv.GetMaxOutputFrames(), 24577);
    const struct {
        int in, out, bits, channels, maxIn;
    } refused[] = {
        {48000, 44100, 16, 9, 4096},
        {48000, 44100, 16, 0, 4096},
        {0, 44100, 16, 2, 4096},
        {48000, 44100, 16, 2, -1},
        // Other widths put the cut-off at the band edge, where no filter length exists.
        {48000, 44100, 12, 2, 4096},
    };
    for (const auto &r : refused) {
        // The first refusal follows a working configuration, which shows that a failed Configure
        // drops the previous one as well.
        EXPECT_EQ(conv.Configure(r.in, r.out, r.bits, r.channels, 0, r.maxIn), -1)
            << r.in << " -> " << r.out << " bits " << r.bits << " channels " << r.channels;
        EXPECT_EQ(conv.GetMaxOutputFrames(), 0);
        float sample[8] = {};
        EXPECT_EQ(conv.Process(1, sample, sample), -1) << "not configured";
        EXPECT_EQ(conv.Flush(sample), -1);
    }
}

TEST(Fsconv, NoOutputLeavesTheBufferUntouched)
{
    CFsconv conv;
    ASSERT_EQ(conv.Configure(48000, 44100, 16, 2, 0, 4096), 4096);
    const std::vector<float> in(2 * 40, 0.5f);
    std::vector<float> out(static_cast<size_t>(conv.GetMaxOutputFrames() * 2), -7.0f);
    // Forty frames are too few for the filter to complete an output, so the count is 0, which is
    // distinct from the -1 of a refused call.
    EXPECT_EQ(conv.Process(40, in.data(), out.data()), 0);
    EXPECT_EQ(conv.Process(4097, in.data(), out.data()), -1) << "more than maxIn frames";
    EXPECT_EQ(out, std::vector<float>(out.size(), -7.0f));
}

} // namespace
