/*
 * Tests CFsconvWrap, which takes and returns PCM bytes, from its argument checks down to the
 * sample loops beneath it. Data goes from bytes to floats, through the CFsconv engine, then is
 * clipped and truncated back to bytes in a block the caller must free. The tests drive that path
 * through Initialize, Convert and Flush, then its conversion steps alone through a derived probe,
 * and last the free functions on planes. ReadSample and WriteSamples give an independent reading
 * of the byte formats to compare with. Expected streams are built with the same chunk sizes on
 * both sides.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <numeric>

#include "resample/fsconv_samples.h"
#include "resample/fsconv_wrap.h"
#include "tests/resample/fsconv_reference.h"

namespace {

// The wrapper with its conversion steps and arrays in reach.
class WrapProbe : public CFsconvWrap {
public:
    using CFsconvWrap::BytesToFloats;
    using CFsconvWrap::ClipFloats;
    using CFsconvWrap::FloatsToBytes;
    // These expose the wrapper's own arrays, so a test can place values before a conversion step
    // and read the result after it without running the filter.
    BYTE *InBytes() { return m_pInBytes; }
    float *InFloats() { return m_pInFloats; }
    float *OutFloats() { return m_pOutFloats; }
    BYTE *OutBytes() { return m_pOutBytes; }
};

// Owns one block returned by Convert or Flush and releases it with the COM task allocator, which
// accepts null. Use a new object for each successful call, because a second call would overwrite p
// and lose the first block.
struct TaskBlock {
    BYTE *p = nullptr;
    UINT cb = 0;
    TaskBlock() = default;
    // A copy would free the same block twice.
    TaskBlock(const TaskBlock &) = delete;
    TaskBlock &operator=(const TaskBlock &) = delete;
    ~TaskBlock() { CoTaskMemFree(p); }
    std::vector<BYTE> Bytes() const { return p ? std::vector<BYTE>(p, p + cb) : std::vector<BYTE>{}; }
};

const BYTE kGarbage = 0xA5;
// A non-null value that is compared but never dereferenced. It lets a test see that a failing call
// really wrote null to the out pointer.
BYTE *const kStale = reinterpret_cast<BYTE *>(uintptr_t{0x10});

TEST(FsconvWrap, NotInitialisedRefusesEveryCall)
{
    CFsconvWrap wrap;
    const std::vector<BYTE> data(20000, kGarbage);
    // A wrapper set up for 16-bit stereo answers 0, 1 and 16385 bytes with E_INVALIDARG. Here they
    // must give E_UNEXPECTED, so the check for initialisation comes before the one on the size.
    for (UINT cb : {0u, 1u, 8192u, 16385u, 20000u}) {
        BYTE *block = kStale;
        UINT size = 99;
        EXPECT_EQ(wrap.Convert(data.data(), cb, &block, &size), E_UNEXPECTED) << cb << " bytes";
        EXPECT_EQ(block, nullptr);
        EXPECT_EQ(size, 0u);
    }
    BYTE *block = kStale;
    UINT size = 99;
    EXPECT_EQ(wrap.Flush(&block, &size), E_UNEXPECTED);
    EXPECT_EQ(block, nullptr);
    EXPECT_EQ(size, 0u);
}

TEST(FsconvWrap, NullOutPointers)
{
    CFsconvWrap wrap;
    UINT chunk = 0;
    ASSERT_EQ(wrap.Initialize(2, 48000, 16, 44100, &chunk), S_OK);
    const std::vector<BYTE> data(8192);
    BYTE *block = kStale;
    UINT size = 99;
    // With one out pointer null, the call fails but must still clear the other, so the caller is
    // not left with a stale pointer or size.
    EXPECT_EQ(wrap.Convert(data.data(), 8192, &block, nullptr), E_POINTER);
    EXPECT_EQ(block, nullptr);
    EXPECT_EQ(wrap.Convert(data.data(), 8192, nullptr, &size), E_POINTER);
    EXPECT_EQ(size, 0u);
    EXPECT_EQ(wrap.Convert(nullptr, 8192, &block, &size), E_POINTER);
    EXPECT_EQ(wrap.Flush(&block, nullptr), E_POINTER);
    EXPECT_EQ(wrap.Flush(nullptr, &size), E_POINTER);
    EXPECT_EQ(wrap.Initialize(2, 48000, 16, 44100, nullptr), E_POINTER);
}

TEST(FsconvWrap, InitializeGivesTheChunkOrRefuses)
{
    const struct {
        int channels, in, bits, out;
        HRESULT hr;
        UINT chunk;
    } cases[] = {
        {2, 48000, 16, 44100, S_OK, 8192},       {1, 44100, 24, 48000, S_OK, 6144},
        {8, 96000, 32, 44100, S_OK, 65536},      {2, 22050, 8, 44100, S_OK, 4096},
        {2, 48000, 12, 44100, E_INVALIDARG, 0},  {2, 48000, 0, 44100, E_INVALIDARG, 0},
        {2, 48000, 40, 44100, E_INVALIDARG, 0},  {9, 48000, 16, 44100, E_INVALIDARG, 0},
        {0, 48000, 16, 44100, E_INVALIDARG, 0},  {2, 0, 16, 44100, E_INVALIDARG, 0},
        {2, 48000, 16, -44100, E_INVALIDARG, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.channels << " ch " << c.in << " -> " << c.out << " " << c.bits << " bits");
        CFsconvWrap wrap;
        UINT good = 0;
        // Each case starts from a working setup, so the refused ones show that the old
        // configuration does not survive.
        ASSERT_EQ(wrap.Initialize(2, 48000, 16, 44100, &good), S_OK);
        UINT chunk = 12345;
        EXPECT_EQ(wrap.Initialize(c.channels, c.in, c.bits, c.out, &chunk), c.hr);
        // A refusal leaves the caller's chunk variable as it was.
        EXPECT_EQ(chunk, c.hr == S_OK ? c.chunk : 12345u);
        if (c.hr != S_OK) {
            // A refused configuration leaves the wrapper not initialised.
            const std::vector<BYTE> data(8192);
            TaskBlock out;
            EXPECT_EQ(wrap.Convert(data.data(), 8192, &out.p, &out.cb), E_UNEXPECTED);
            EXPECT_EQ(wrap.Flush(&out.p, &out.cb), E_UNEXPECTED);
        }
    }
}

TEST(FsconvWrap, ByteCountsAndFrameCounts)
{
    CFsconvWrap wrap;
    UINT chunk = 0;
    ASSERT_EQ(wrap.Initialize(2, 48000, 16, 44100, &chunk), S_OK);
    ASSERT_EQ(chunk, 8192u);
    const std::vector<BYTE> data(20000);
    // With 4-byte frames, 0 and 1 hold no whole frame, and 16385 is one byte over the 4096 frames
    // a call may take.
    for (UINT cb : {0u, 1u, 16385u}) {
        TaskBlock out;
        EXPECT_EQ(wrap.Convert(data.data(), cb, &out.p, &out.cb), E_INVALIDARG) << cb << " bytes";
        EXPECT_EQ(out.p, nullptr);
    }
    TaskBlock first;
    ASSERT_EQ(wrap.Convert(data.data(), 8192, &first.p, &first.cb), S_OK) << "usable after refusals";
    // 2048 frames correspond to 1881.6 at the output rate. The shortfall is output still waiting
    // for later input, which the following calls deliver.
    EXPECT_EQ(first.cb, 7380u) << "1845 frames";
    TaskBlock largest;
    EXPECT_EQ(wrap.Convert(data.data(), 16384, &largest.p, &largest.cb), S_OK);
    TaskBlock tail;
    EXPECT_EQ(wrap.Flush(&tail.p, &tail.cb), S_OK);
    // The split into calls must not change the total: 2048 + 4096 = 6144 frames in, and 6144 x
    // 0.91875 = 5644.8, so 5645 frames out.
    EXPECT_EQ((first.cb + largest.cb + tail.cb) / 4, static_cast<UINT>(std::ceil(6144 * 44100.0 / 48000)));
}

// A last piece too short to complete an output gives S_OK and no block; the flush
// then delivers the tail, and a second flush nothing.
TEST(FsconvWrap, ShortPieceThenFlush)
{
    CFsconvWrap wrap;
    UINT chunk = 0;
    ASSERT_EQ(wrap.Initialize(2, 48000, 16, 44100, &chunk), S_OK);
    // 161 bytes are 40 frames of 4 bytes and one spare byte.
    const std::vector<BYTE> data(161, 0x10);
    TaskBlock piece;
    EXPECT_EQ(wrap.Convert(data.data(), 161, &piece.p, &piece.cb), S_OK) << "an incomplete frame is ignored";
    EXPECT_EQ(piece.p, nullptr);
    EXPECT_EQ(piece.cb, 0u);
    TaskBlock tail;
    EXPECT_EQ(wrap.Flush(&tail.p, &tail.cb), S_OK);
    EXPECT_EQ(tail.cb, 37u * 4) << "ceil(40 x 147 / 160) frames";
    ASSERT_NE(tail.p, nullptr);
    TaskBlock again;
    EXPECT_EQ(wrap.Flush(&again.p, &again.cb), S_OK);
    EXPECT_EQ(again.p, nullptr);
    EXPECT_EQ(again.cb, 0u);
}

// Reads sample i of a little-endian stream of `bits`-bit samples.
int64_t ReadSample(const std::vector<BYTE> &b, size_t i, int bits)
{
    const size_t w = static_cast<size_t>(bits / 8);
    int64_t v = 0;
    for (size_t k = 0; k < w; ++k) {
        v |= static_cast<int64_t>(b[i * w + k]) << (8 * k);
    }
    // Eight-bit samples are unsigned with silence at 128, so byte 0x00 reads as -128. The wider
    // formats are signed.
    if (bits == 8) {
        return v - 128;
    }
    // Flipping the sign bit and subtracting it extends the sign from any width. For 16 bits,
    // 0xFFFE becomes 0x7FFE, and less 0x8000 that is -2.
    const int64_t sign = int64_t{1} << (bits - 1);
    return (v ^ sign) - sign;
}

// The samples as `bits`-bit little-endian bytes, in an array of exactly their size.
std::vector<BYTE> WriteSamples(const std::vector<int64_t> &v, int bits)
{
    std::vector<BYTE> b;
    b.reserve(v.size() * static_cast<size_t>(bits / 8));
    for (int64_t s : v) {
        // The conversion to unsigned keeps the two's complement bits, so taking the low bytes is
        // enough: -1 at 24 bits gives FF FF FF.
        const auto u = static_cast<uint64_t>(bits == 8 ? s + 128 : s);
        for (int k = 0; k < bits / 8; ++k) {
            b.push_back(static_cast<BYTE>(u >> (8 * k)));
        }
    }
    return b;
}

// The bytes out are the engine's floats from the bytes in, clipped to the width's
// range and truncated toward zero, for every width; loud noise makes some clip.
TEST(FsconvWrap, BytesAreTheClippedTruncatedFilterOutput)
{
    for (int bits : {8, 16, 24, 32}) {
        SCOPED_TRACE(testing::Message() << bits << " bits");
        const int channels = 2;
        const double top = std::ldexp(1.0, bits - 1);
        std::mt19937 gen(static_cast<uint32_t>(bits));
        std::uniform_int_distribution<int64_t> dist(static_cast<int64_t>(-top), static_cast<int64_t>(top - 1));
        std::vector<int64_t> samples(2 * 3000);
        for (int64_t &s : samples) {
            // Each sample is a third of a random value plus or minus two thirds of full scale. At
            // 16 bits the magnitude lies between about 10922 and 32767, so the input stays in
            // range while its abrupt sign changes push the filter output beyond it.
            s = dist(gen) / 3 + (gen() % 2 ? static_cast<int64_t>(top - 1) : static_cast<int64_t>(-top)) * 2 / 3;
        }
        const std::vector<BYTE> in = WriteSamples(samples, bits);

        CFsconvWrap wrap;
        UINT chunk = 0;
        ASSERT_EQ(wrap.Initialize(channels, 44100, bits, 48000, &chunk), S_OK);
        std::vector<BYTE> got;
        for (size_t pos = 0; pos < in.size(); pos += chunk) {
            TaskBlock out;
            const UINT cb = static_cast<UINT>(std::min<size_t>(chunk, in.size() - pos));
            ASSERT_EQ(wrap.Convert(in.data() + pos, cb, &out.p, &out.cb), S_OK);
            const std::vector<BYTE> bytes = out.Bytes();
            got.insert(got.end(), bytes.begin(), bytes.end());
        }
        TaskBlock tail;
        ASSERT_EQ(wrap.Flush(&tail.p, &tail.cb), S_OK);
        const std::vector<BYTE> tailBytes = tail.Bytes();
        got.insert(got.end(), tailBytes.begin(), tailBytes.end());

        CFsconv engine;
        ASSERT_EQ(engine.Configure(44100, 48000, bits, channels, 0, 4096), 4096);
        // The engine is fed raw sample values, not values scaled to -1..1, so its output can be
        // compared with the stored integers directly. At 32 bits this conversion rounds, as a
        // float has 24 significant bits.
        std::vector<float> floats(samples.begin(), samples.end());
        std::vector<float> y;
        std::vector<float> out(static_cast<size_t>(engine.GetMaxOutputFrames() * channels));
        // Turns the byte chunk back into frames, 8192 / 4 = 2048 at 16 bits, so the engine sees
        // the same 2048 and 952 frames as the wrapper.
        const size_t chunkFrames = chunk / static_cast<UINT>(channels * bits / 8);
        for (size_t f = 0; f < samples.size() / 2; f += chunkFrames) {
            const int n = static_cast<int>(std::min(chunkFrames, samples.size() / 2 - f));
            const int count = engine.Process(n, floats.data() + 2 * f, out.data());
            y.insert(y.end(), out.begin(), out.begin() + count * channels);
        }
        const int tailCount = engine.Flush(out.data());
        y.insert(y.end(), out.begin(), out.begin() + tailCount * channels);

        std::vector<int64_t> expected;
        size_t clipped = 0;
        for (float v : y) {
            // The limits are held in double because a float cannot represent 2147483647.
            const double lo = -top;
            const double hi = std::min(top - 1, static_cast<double>(std::numeric_limits<int32_t>::max()));
            clipped += v < lo || v > top - 1 ? 1 : 0;
            expected.push_back(static_cast<int64_t>(std::trunc(std::clamp(static_cast<double>(v), lo, hi))));
        }
        // Without at least one clipped value the comparison below would say nothing about
        // clipping.
        EXPECT_GT(clipped, 0u);
        ASSERT_EQ(got.size(), expected.size() * static_cast<size_t>(bits / 8));
        for (size_t i = 0; i < expected.size(); ++i) {
            ASSERT_EQ(ReadSample(got, i, bits), expected[i]) << "sample " << i << " from " << y[i];
        }
    }
}

// The width conversions at their edges, through the wrapper's own steps.
TEST(FsconvWrap, WidthConversionsAndClipping)
{
    const struct {
        int bits;
        std::vector<float> values;
        std::vector<int64_t> stored;
    } out[] = {
        {16, {40000.0f, -40000.0f, -3.7f, 3.7f, 32767.9f, -32768.0f}, {32767, -32768, -3, 3, 32767, -32768}},
        {24, {1e7f, -1e7f, -0.5f, 8388605.5f}, {8388607, -8388608, 0, 8388605}},
        {32, {3e9f, -3e9f, 2147483520.0f, -2.5f}, {2147483647, -2147483648LL, 2147483520, -2}},
        {8, {200.0f, -200.0f, -3.7f, 126.9f}, {127, -128, -3, 126}},
    };
    for (const auto &c : out) {
        SCOPED_TRACE(testing::Message() << c.bits << " bits out");
        WrapProbe wrap;
        UINT chunk = 0;
        ASSERT_EQ(wrap.Initialize(1, 48000, c.bits, 44100, &chunk), S_OK);
        // Values go straight into the wrapper's output array, skipping the filter. Clipping has to
        // come before the byte step, as in the real path.
        std::copy(c.values.begin(), c.values.end(), wrap.OutFloats());
        const auto n = static_cast<UINT>(c.values.size());
        ASSERT_EQ(wrap.ClipFloats(n), S_OK);
        ASSERT_EQ(wrap.FloatsToBytes(n), S_OK);
        const std::vector<BYTE> bytes(wrap.OutBytes(), wrap.OutBytes() + n * static_cast<UINT>(c.bits / 8));
        for (size_t i = 0; i < c.stored.size(); ++i) {
            EXPECT_EQ(ReadSample(bytes, i, c.bits), c.stored[i]) << "value " << c.values[i];
        }
        EXPECT_EQ(wrap.ClipFloats(0), E_INVALIDARG);
        EXPECT_EQ(wrap.FloatsToBytes(0), E_INVALIDARG);
    }

    const struct {
        int bits;
        std::vector<BYTE> bytes;
        std::vector<float> values;
    } in[] = {
        {24, {0x00, 0x00, 0x80, 0xFF, 0xFF, 0x7F, 0xFF, 0xFF, 0xFF}, {-8388608.0f, 8388607.0f, -1.0f}},
        {16, {0x00, 0x80, 0xFF, 0x7F, 0xFE, 0xFF}, {-32768.0f, 32767.0f, -2.0f}},
        {32, {0x00, 0x00, 0x00, 0x80, 0x01, 0x00, 0x00, 0x00}, {-2147483648.0f, 1.0f}},
        {8, {0x00, 0xFF, 0x80}, {-128.0f, 127.0f, 0.0f}},
    };
    for (const auto &c : in) {
        SCOPED_TRACE(testing::Message() << c.bits << " bits in");
        WrapProbe wrap;
        UINT chunk = 0;
        ASSERT_EQ(wrap.Initialize(1, 48000, c.bits, 44100, &chunk), S_OK);
        std::copy(c.bytes.begin(), c.bytes.end(), wrap.InBytes());
        ASSERT_EQ(wrap.BytesToFloats(static_cast<UINT>(c.values.size())), S_OK);
        EXPECT_EQ(std::vector<float>(wrap.InFloats(), wrap.InFloats() + c.values.size()), c.values);
        EXPECT_EQ(wrap.BytesToFloats(0), E_INVALIDARG);
    }
}

// The sample loops against a plain per-sample reading of the bytes, for every width and
// channel count, at frame counts that end inside and after the vector groups. The
// buffers are exactly the frames' size, so that the sanitizer build catches any access
// past them; the first and last frames hold each width's extremes.
TEST(FsconvWrap, SampleLoopsMatchAPlainReadingAtEveryLength)
{
    // Lengths 1 to 40 cover every remainder of a small vector group, and the later ones fall
    // around 64 and at larger sizes.
    std::vector<size_t> lengths(40);
    std::iota(lengths.begin(), lengths.end(), size_t{1});
    lengths.insert(lengths.end(), {63, 64, 65, 2047, 4096});
    std::mt19937 gen(7);
    for (int bits : {8, 16, 24, 32}) {
        const double top = std::ldexp(1.0, bits - 1);
        const auto lo = static_cast<int64_t>(-top);
        const auto hi = static_cast<int64_t>(top - 1);
        std::uniform_int_distribution<int64_t> dist(lo, hi);
        for (UINT channels = 1; channels <= 8; ++channels) {
            for (size_t frames : lengths) {
                SCOPED_TRACE(testing::Message() << bits << " bits, " << channels << " ch, " << frames << " frames");
                const size_t n = frames * channels;
                std::vector<int64_t> samples(n);
                for (size_t i = 0; i < n; ++i) {
                    const int64_t edges[] = {lo, hi, -1, 0};
                    // At 1 frame all samples are edge values; at longer lengths the middle is
                    // random.
                    samples[i] = i < channels || i >= n - channels ? edges[i % 4] : dist(gen);
                }
                const std::vector<BYTE> in = WriteSamples(samples, bits);
                std::vector<std::vector<float>> planes(channels, std::vector<float>(frames));
                std::vector<float *> planePointers;
                for (std::vector<float> &plane : planes) {
                    planePointers.push_back(plane.data());
                }
                SamplesToPlanes(in.data(), static_cast<UINT>(bits), frames, channels, planePointers.data());
                for (size_t i = 0; i < n; ++i) {
                    // Sample i belongs to channel i % channels and frame i / channels: with 3
                    // channels, sample 7 is frame 2 of channel 1. The expected value is rounded to
                    // float just as the loop must round a 32-bit sample.
                    ASSERT_EQ(planes[i % channels][i / channels], static_cast<float>(samples[i])) << "sample " << i;
                }

                // Clipped values with fractions on both sides, in planes with a gap between them.
                const size_t stride = frames + 3;
                // The three spare floats after each plane reveal a loop that steps by the frame
                // count instead of the stride.
                std::vector<float> values(channels * stride);
                std::vector<int64_t> expected(n);
                for (size_t i = 0; i < n; ++i) {
                    // Gives quarters from -0.75 to 0.75. The cast to int comes before the
                    // subtraction, since an unsigned remainder below 3 would wrap.
                    const double fraction = static_cast<double>(static_cast<int>(gen() % 7) - 3) / 4;
                    const float v = static_cast<float>(static_cast<double>(samples[i]) + fraction);
                    // Starts from v after its rounding to float, because at 32 bits the fraction
                    // is often lost and the loops see the rounded value. At 16 bits, 32767.75
                    // clamps to 32767, and -0.25 truncates to 0.
                    const double clipped = std::clamp(static_cast<double>(v), -top, top - 1);
                    expected[i] = static_cast<int64_t>(std::trunc(clipped));
                    values[(i % channels) * stride + i / channels] = v;
                }
                for (UINT c = 0; c < channels; ++c) {
                    // At 32 bits the upper limit rounds to 2147483648 as a float, so clipping
                    // alone can leave a value one too high. The byte step must still store
                    // 2147483647.
                    ClipPlane(values.data() + c * stride, frames, static_cast<float>(-top),
                              static_cast<float>(top - 1));
                }
                std::vector<BYTE> out(in.size());
                PlanesToSamples(values.data(), stride, frames, channels, static_cast<UINT>(bits), out.data());
                for (size_t i = 0; i < n; ++i) {
                    ASSERT_EQ(ReadSample(out, i, bits), expected[i]) << "sample " << i;
                }
            }
        }
    }
}

// After a flush the same wrapper takes a new stream and gives the same bytes again.
TEST(FsconvWrap, FlushStartsANewStream)
{
    CFsconvWrap wrap;
    UINT chunk = 0;
    ASSERT_EQ(wrap.Initialize(1, 96000, 24, 44100, &chunk), S_OK);
    std::vector<BYTE> data(chunk);
    for (size_t i = 0; i < data.size(); ++i) {
        data[i] = static_cast<BYTE>(i * 37 + 11);
    }
    std::vector<BYTE> streams[2];
    // Both passes use one wrapper with no Initialize between them. Input history left over from
    // the first stream would change the start of the second.
    for (std::vector<BYTE> &s : streams) {
        TaskBlock a;
        TaskBlock b;
        ASSERT_EQ(wrap.Convert(data.data(), chunk, &a.p, &a.cb), S_OK);
        ASSERT_EQ(wrap.Flush(&b.p, &b.cb), S_OK);
        s = a.Bytes();
        const std::vector<BYTE> tail = b.Bytes();
        s.insert(s.end(), tail.begin(), tail.end());
    }
    // Two empty streams would also compare equal, so this makes sure there is output to compare.
    EXPECT_FALSE(streams[0].empty());
    EXPECT_EQ(streams[0], streams[1]);
}

} // namespace
