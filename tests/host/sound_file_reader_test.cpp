/*
 * Writes small sound files with known samples and checks what CSoundFileReader reports and
 * delivers for them. Samples are held as 32-bit values at full scale, with narrower audio in the
 * top bits, so the result of ReadAll can be compared directly with what was written. The lossless
 * formats must match exactly, wide and float input must be narrowed in a fixed way, and lossy
 * formats are checked only for width, channels and approximate length.
 */
#include "host/input/sound_file_reader.h"

#include <gtest/gtest.h>

#include "test_audio.h"
#include "tests/support/temp_folder.h"

namespace {

// Reads everything the reader delivers at the given width, back as full-scale 32-bit samples.
std::vector<int32_t> ReadAll(CSoundFileReader &reader, int nBits)
{
    // The width comes first because the bytes per frame, and so the buffer size below, depend on
    // it.
    reader.SetOutputBits(nBits);
    std::vector<uint8_t> bytes(static_cast<size_t>(reader.BytesPerFrame()) * 1000);
    std::vector<int32_t> samples;
    const int nBytes = nBits / 8;
    for (;;) {
        const int64_t n = reader.ReadFrames(bytes.data(), 1000);
        EXPECT_GE(n, 0);
        // Zero ends the file. A negative count has already been recorded as a failure above, and
        // returning here keeps it from looping forever.
        if (n <= 0) {
            return samples;
        }
        for (size_t i = 0; i < static_cast<size_t>(n * reader.Channels()); ++i) {
            uint32_t v = 0;
            for (int b = 0; b < nBytes; ++b) {
                // Puts little-endian bytes at the top of the word. At 16 bits, bytes 0 and 1 shift
                // by 16 and 24, so 0x34 0x12 becomes 0x12340000; at 24 bits the shifts are 8, 16
                // and 24. The final cast to int32_t restores the sign.
                v |= static_cast<uint32_t>(bytes[i * static_cast<size_t>(nBytes) + static_cast<size_t>(b)])
                     << (8 * b + 32 - nBits);
            }
            samples.push_back(static_cast<int32_t>(v));
        }
    }
}

TEST(SoundFileReader, DeliversSamplesExactlyAtTheFilesWidth)
{
    struct Case {
        int nFormat;
        int nBits;
        const char *name;
    };
    const Case cases[] = {
        {SF_FORMAT_WAV | SF_FORMAT_PCM_16, 16, "a.wav"},
        {SF_FORMAT_WAV | SF_FORMAT_PCM_24, 24, "b.wav"},
        {SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 16, "c.flac"},
        {SF_FORMAT_FLAC | SF_FORMAT_PCM_24, 24, "d.flac"},
        {SF_FORMAT_AIFF | SF_FORMAT_PCM_24, 24, "e.aiff"},
        {SF_FORMAT_W64 | SF_FORMAT_PCM_16, 16, "f.w64"},
        {SF_FORMAT_CAF | SF_FORMAT_PCM_16, 16, "g.caf"},
        {SF_FORMAT_RF64 | SF_FORMAT_PCM_24, 24, "h.rf64"},
    };
    CTempFolder dir;
    for (const Case &c : cases) {
        // Three channels expose any mix-up of frames and samples, and 4321 frames are not a
        // multiple of the 1000 that ReadAll asks for, so a short last block is covered.
        const CSoundData written{48000, 3, c.nFormat, MakeTone(48000, 3, 4321, c.nBits), {}};
        WriteSoundFile(dir.File(c.name), written);
        CSoundFileReader reader;
        ASSERT_TRUE(reader.Open(dir.File(c.name))) << c.name << ": " << reader.Error();
        EXPECT_EQ(reader.SampleRate(), 48000) << c.name;
        EXPECT_EQ(reader.Channels(), 3) << c.name;
        EXPECT_EQ(reader.Frames(), 4321) << c.name;
        EXPECT_EQ(reader.NaturalBits(), c.nBits) << c.name;
        EXPECT_EQ(ReadAll(reader, c.nBits), written.samples) << c.name;
    }
}

TEST(SoundFileReader, NarrowsWideAndFloatInputToTheChosenWidth)
{
    CTempFolder dir;
    const std::vector<int32_t> samples = {0x12345678, -0x12345678, 0x40000000, INT32_MIN};
    WriteSoundFile(dir.File("w.wav"), {44100, 2, SF_FORMAT_WAV | SF_FORMAT_PCM_32, samples, {}});
    CSoundFileReader wide;
    ASSERT_TRUE(wide.Open(dir.File("w.wav")));
    // The file holds 32 bits, but the reader's natural width for it is 24.
    EXPECT_EQ(wide.NaturalBits(), 24);
    // Narrowing keeps the top 16 bits and rounds down, not toward zero: -0x12345678 is 0xEDCBA988,
    // which becomes 0xEDCB0000, or -0x12350000. INT32_MIN has no low bits to lose and stays as it
    // is.
    EXPECT_EQ(ReadAll(wide, 16), (std::vector<int32_t>{0x12340000, -0x12350000, 0x40000000, INT32_MIN}));

    // These are plus and minus half of full scale, powers of two that a float holds exactly, so
    // the comparison needs no tolerance.
    WriteSoundFile(dir.File("f.wav"), {44100, 1, SF_FORMAT_WAV | SF_FORMAT_FLOAT, {0x40000000, -0x40000000}, {}});
    CSoundFileReader floating;
    ASSERT_TRUE(floating.Open(dir.File("f.wav")));
    EXPECT_EQ(floating.NaturalBits(), 24);
    EXPECT_EQ(ReadAll(floating, 16), (std::vector<int32_t>{0x40000000, -0x40000000}));
}

TEST(SoundFileReader, ReadsTheFilesMetadata)
{
    CTempFolder dir;
    const CSoundData written{44100, 2, SF_FORMAT_WAV | SF_FORMAT_PCM_16, MakeTone(44100, 2, 100, 16),
                             {{SF_STR_TITLE, "Tone"}, {SF_STR_ARTIST, "Quarnel"}, {SF_STR_COMMENT, "made"}}};
    WriteSoundFile(dir.File("t.wav"), written);
    CSoundFileReader reader;
    ASSERT_TRUE(reader.Open(dir.File("t.wav")));
    const auto tags = reader.Tags();
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"title", "Tone"}, {"artist", "Quarnel"}, {"comment", "made"}};
    // Compares the whole list, so an extra tag or a different order fails as well.
    EXPECT_EQ(tags, expected);
}

TEST(SoundFileReader, RefusesWhatIsNotAudio)
{
    CTempFolder dir;
    CSoundFileReader missing;
    EXPECT_FALSE(missing.Open(dir.File("none.wav")));
    EXPECT_FALSE(missing.Error().empty());
    // The name ends in .wav but the content is plain text, so the extension alone must not be
    // enough for Open to succeed.
    FILE *text = std::fopen(dir.File("text.wav").c_str(), "w");
    std::fputs("this is not a sound file\n", text);
    std::fclose(text);
    CSoundFileReader garbage;
    EXPECT_FALSE(garbage.Open(dir.File("text.wav")));
}

} // namespace

namespace {

TEST(SoundFileReader, ReadsLossyInputsAtSixteenBits)
{
    struct Case {
        int nFormat;
        const char *name;
    };
    const Case cases[] = {
        {SF_FORMAT_OGG | SF_FORMAT_VORBIS, "v.ogg"},
        {SF_FORMAT_OGG | SF_FORMAT_OPUS, "o.opus"},
        {SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III, "m.mp3"},
    };
    CTempFolder dir;
    for (const Case &c : cases) {
        SF_INFO info{};
        info.samplerate = 48000;
        info.channels = 2;
        info.format = c.nFormat;
        // The check needs a valid rate and channel count beside the format, which is why all three
        // fields are filled in first.
        if (sf_format_check(&info) == SF_FALSE) {
            continue; // this libsndfile cannot write the format
        }
        WriteSoundFile(dir.File(c.name), {48000, 2, c.nFormat, MakeTone(48000, 2, 48000, 16), {}});
        CSoundFileReader reader;
        ASSERT_TRUE(reader.Open(dir.File(c.name))) << c.name << ": " << reader.Error();
        EXPECT_EQ(reader.NaturalBits(), 16) << c.name;
        EXPECT_EQ(reader.Channels(), 2) << c.name;
        const std::vector<int32_t> samples = ReadAll(reader, 16);
        // Two channels of 48000 frames are 96000 samples. Lossy codecs may add or drop some at the
        // ends, so up to 2048 frames, or 4096 samples, of difference is accepted.
        EXPECT_NEAR(static_cast<double>(samples.size()), 2.0 * 48000, 2.0 * 2048) << c.name;
    }
}

} // namespace
