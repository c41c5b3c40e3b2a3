// WAV, RF64, W64, AIFF and CAF output at the rate, channel count and layout
// of the input: a tone per channel through quarnel, read by sox, read back
// sample for sample by libsndfile, the channel mask read from the header's
// bytes and the layout as ffprobe reads it. A wav file whose layout the
// converter's WAVE writer writes stays its; another goes to libsndfile's.
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>

#include "tests/formats/decoded_tone.h"
#include "tests/host/layout_wave.h"
#include "tests/host/metadata_files.h"
#include "tests/host/quarnel_process.h"
#include "tests/host/test_audio.h"
#include "tests/support/temp_folder.h"

namespace {

// One row is one conversion. No rate, channel or bit option is passed to the converter, so the
// shape of the input tone is also the shape expected of the output.
struct CLayoutCase {
    const char *pszName;
    const char *pszFormat; // -f
    const char *pszOutput;
    int nRate;
    int nChannels;
    int nBits;
    uint32_t dwMask;       // of the input's WAVE header, and of the output's where the header holds one
    const char *pszLayout; // as ffprobe names it; "" where it is not checked
    const char *pszWriter; // the start of what -V says wrote it
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of the
// struct; a failing case is then printed by its name instead of as raw bytes.
void PrintTo(const CLayoutCase &c, std::ostream *os) { *os << c.pszName; }

// Both texts are matched right after "written by ", as the start of what follows. The parenthesis
// in the second stays open so that the rest of that line may vary.
constexpr const char *kConverter = "the converter writer";
constexpr const char *kSndfile = "the host encoder (libsndfile";

// The wav rows pin which writer gets which mask: 0x7, 0x707 and 0x63F go to libsndfile, while
// 0x3F, 0x33, 0x4 and 0x3 stay with the converter, the last even at 24 bits and 96000 Hz. Every
// row of another format expects libsndfile. The same mask 0x3F is read by ffprobe as "5.1" from
// WAV but as "5.1(side)" from CAF, so the expected name belongs to the container as well as to the
// mask.
const CLayoutCase kLayouts[] = {
    {"WavFront30", "wav", "out.wav", 44100, 3, 16, 0x7, "3.0", kSndfile},
    {"WavHexagonal60", "wav", "out.wav", 48000, 6, 24, 0x707, "6.0", kSndfile},
    {"WavSurround71", "wav", "out.wav", 48000, 8, 24, 0x63F, "7.1", kSndfile},
    {"WavSurround51", "wav", "out.wav", 48000, 6, 16, 0x3F, "5.1", kConverter},
    {"WavQuad", "wav", "out.wav", 44100, 4, 16, 0x33, "quad", kConverter},
    {"WavMono", "wav", "out.wav", 16000, 1, 16, 0x4, "", kConverter},
    {"WavStereo24At96000", "wav", "out.wav", 96000, 2, 24, 0x3, "stereo", kConverter},
    {"Rf64Front30", "rf64", "out.wav", 44100, 3, 16, 0x7, "3.0", kSndfile},
    {"Rf64Surround71", "rf64", "out.rf64", 96000, 8, 24, 0x63F, "7.1", kSndfile},
    {"W64Stereo24At96000", "w64", "out.w64", 96000, 2, 24, 0x3, "", kSndfile},
    {"W64Surround51", "w64", "out.w64", 48000, 6, 16, 0x3F, "", kSndfile},
    {"AiffStereo", "aiff", "out.aiff", 44100, 2, 16, 0x3, "stereo", kSndfile},
    {"AiffSurround51At192000", "aiff", "out.aif", 192000, 6, 24, 0x3F, "", kSndfile},
    {"CafMono8000", "caf", "out.caf", 8000, 1, 16, 0x4, "", kSndfile},
    {"CafSurround51", "caf", "out.caf", 48000, 6, 24, 0x3F, "5.1(side)", kSndfile},
};

// Builds the value from the last byte down to the first, so the bytes FE FF give 0xFFFE. The
// caller must keep offset + nBytes within the string and nBytes at 4 or less, as neither is
// checked here.
uint32_t LittleEndian(const std::string &bytes, size_t offset, size_t nBytes)
{
    uint32_t value = 0;
    // The test comes before the decrement, so the body sees nBytes - 1 down to 0. A condition of i
    // >= 0 would hold forever for an unsigned i.
    for (size_t i = nBytes; i-- > 0;) {
        // Without the cast, a byte of 0x80 or more would be sign-extended where char is signed,
        // and would set all the higher bits of the value.
        value = value << 8 | static_cast<unsigned char>(bytes[offset + i]);
    }
    return value;
}

// The dwChannelMask of a RIFF or RF64 file's extensible fmt chunk; 0 for a
// PCM one or none.
uint32_t HeaderMask(const std::string &bytes)
{
    // The chunks begin after 12 bytes: the file id, its 32-bit size and "WAVE". Each has an 8-byte
    // header, a four-character id and then the size of its data, and the loop goes on only while a
    // whole header is left.
    for (size_t at = 12; at + 8 <= bytes.size();) {
        const uint32_t cbChunk = LittleEndian(bytes, at + 4, 4);
        if (bytes.compare(at, 4, "fmt ") == 0) {
            const bool bExtensible = LittleEndian(bytes, at + 8, 2) == 0xFFFE;
            // The mask lies 20 bytes into the chunk's data: 16 bytes of basic fields, 2 for the
            // extension's size and 2 for the valid bits. With the 4 of the mask and the 16 of the
            // subformat GUID that makes the 40 bytes asked for here.
            return bExtensible && cbChunk >= 40 ? LittleEndian(bytes, at + 8 + 20, 4) : 0;
        }
        // Chunks are padded to an even length, and the pad byte is not counted in the size: a
        // chunk of 5 bytes moves on by 8 + 5 + 1 = 14. Without the last term the next id would be
        // read one byte early.
        at += 8 + cbChunk + (cbChunk & 1);
    }
    return 0;
}

class SndfileLayout : public testing::TestWithParam<CLayoutCase> {
protected:
    std::string Shell(const std::string &command) const { return RunShell(command, m_folder).out; }

    // Has to be declared before m_folder, whose initialiser calls it: members are built in the
    // order of their declaration.
    CTempFolder m_dir;
    const std::string m_folder = m_dir.Path().string();
};

// Runs with -V rather than -q, because the writer's name is looked for in what the converter says.
// The file is then judged by sox, libsndfile, its own header bytes and ffprobe in turn.
TEST_P(SndfileLayout, KeepsRateChannelsLayoutAndEverySample)
{
    const CLayoutCase &c = GetParam();
    // Half a second of tone, for example 22050 frames at 44100 Hz; the samples returned are the
    // reference for the comparison below.
    const CSoundData sent =
        WriteToneLayoutWave(m_dir.File("in.wav"), c.nRate, c.nChannels, c.nRate / 2, c.nBits, c.dwMask);
    const CQuarnelRun run = RunQuarnel({"convert", "-V", "-f", c.pszFormat, "in.wav", c.pszOutput}, m_folder);
    ASSERT_EQ(run.nExitCode, 0) << run.err;
    // The two streams are joined so that the check does not depend on which of them carries the
    // message.
    const std::string said = run.out + run.err;
    EXPECT_NE(said.find(std::string("written by ") + c.pszWriter), std::string::npos) << said;

    const std::string path = m_dir.File(c.pszOutput);
    // Output to -n makes sox decode the file without writing one. With -V1 it reports only
    // failures, and 2>&1 brings them into check.out, so an empty text means that it had no
    // complaint.
    const CQuarnelRun check = RunShell("sox -V1 " + ShellQuote(path) + " -n 2>&1", m_folder);
    EXPECT_EQ(check.nExitCode, 0) << check.out;
    EXPECT_EQ(check.out, "");
    const CSoundData written = ReadSoundFile(path);
    EXPECT_EQ(written.nRate, c.nRate);
    EXPECT_EQ(written.nChannels, c.nChannels);
    // Compared inside EXPECT_TRUE, since EXPECT_EQ would print from both sample vectors on a
    // failure.
    EXPECT_TRUE(written.samples == sent.samples) << "the samples differ";
    const std::string bytes = ReadFileBytes(path);
    // Decided by the content, as the extension does not tell: an rf64 row writes to out.wav too.
    // W64 starts with a lower-case "riff", which does not match.
    const bool bRiff = bytes.compare(0, 4, "RIFF") == 0 || bytes.compare(0, 4, "RF64") == 0;
    // Mono and stereo at 16 bits are expected with a plain PCM fmt chunk, which has no room for a
    // mask. So WavMono must give 0 although its input says 0x4, while WavStereo24At96000 must give
    // 0x3.
    const bool bPcmShape = c.nChannels <= 2 && c.nBits == 16 && std::string(c.pszFormat) == "wav";
    if (bRiff) {
        EXPECT_EQ(HeaderMask(bytes), bPcmShape ? 0 : c.dwMask);
    }
    if (c.pszLayout[0] != 0) {
        EXPECT_EQ(ProbeEntries("stream=channel_layout", path, m_folder), std::string(c.pszLayout) + "\n");
    }
}

// The row's name becomes part of the test's name, so it must be unique in the table and hold only
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Layouts, SndfileLayout, testing::ValuesIn(kLayouts),
                         [](const testing::TestParamInfo<CLayoutCase> &testInfo) { return testInfo.param.pszName; });

// Uses three front channels because kLayouts shows wav output of mask 0x7 going to libsndfile;
// with a stereo input these tests would exercise the converter's own writer instead.
class SndfileWave : public testing::Test {
protected:
    void WriteFront30(const std::string &name) const
    {
        const CSoundData sent{44100, 3, 0, MakeTone(44100, 3, 22050, 16), {}};
        WriteLayoutWave(m_dir.File(name), sent, 16, 0x7);
    }

    CTempFolder m_dir;
    const std::string m_folder = m_dir.Path().string();
};

// libsndfile's WAVE file gets the RIFF INFO list of the converter's tag step
// and, for the fields that list does not hold, the ID3v2 chunk.
TEST_F(SndfileWave, CarriesTheTagsAsTheConverterWriterDoes)
{
    WriteFront30("in.wav");
    std::vector<std::string> args = {"convert", "-q", "in.wav", "out.wav"};
    for (const auto &[key, value] : FullFields()) {
        args.push_back("--tag");
        args.push_back(key + "=" + value);
    }
    const CQuarnelRun run = RunQuarnel(args, m_folder);
    ASSERT_EQ(run.nExitCode, 0) << run.err;
    // The tags must not cost the file its extensible fmt chunk.
    EXPECT_EQ(HeaderMask(ReadFileBytes(m_dir.File("out.wav"))), 0x7u);
    EXPECT_EQ(TagLibFields(m_dir.File("out.wav")), FullFields());
    CFieldMap info;
    // TagLib was held to the full set above; ffprobe is held only to the keys of the INFO list. A
    // key that FullFields lacks would make at() throw here.
    for (const std::string &key : InfoFieldKeys()) {
        info[key] = FullFields().at(key);
    }
    const CFieldMap probed = FfprobeFields(m_dir.File("out.wav"), m_folder);
    for (const auto &[key, value] : info) {
        // A field ffprobe did not report is compared as an empty text, so the failure names the
        // key instead of ending the test with an exception from at().
        EXPECT_EQ(probed.count(key) != 0 ? probed.at(key) : "", value) << key;
    }
}

// A stream of unknown length keeps its layout too.
TEST_F(SndfileWave, AStreamKeepsItsLayout)
{
    WriteFront30("in.wav");
    // The pipe keeps sox from going back to fill in the length in the header. A pipeline's exit
    // status is that of its last command, so the code checked below is quarnel's, not sox's.
    const CQuarnelRun run = RunShell("cd " + ShellQuote(m_folder) + " && sox in.wav -t wav - 2>/dev/null | " +
                                         ShellQuote(QUARNEL_EXE) + " convert -q - piped.wav",
                                     m_folder);
    ASSERT_EQ(run.nExitCode, 0);
    const std::string bytes = ReadFileBytes(m_dir.File("piped.wav"));
    EXPECT_EQ(bytes.substr(0, 4), "RIFF");
    EXPECT_EQ(HeaderMask(bytes), 0x7u);
    EXPECT_EQ(ReadSoundFile(m_dir.File("piped.wav")).samples, ReadSoundFile(m_dir.File("in.wav")).samples);
}

struct CLeftOutCase {
    const char *pszName;
    const char *pszFormat;
    const char *pszOutput;
    const char *pszTag;
    const char *pszNamed; // what -V names as not carried
};

void PrintTo(const CLeftOutCase &c, std::ostream *os) { *os << c.pszName; }

// Holds nothing, but gives these cases a suite of their own, with its own parameter type.
class SndfileTagsLeftOut : public testing::TestWithParam<CLeftOutCase> {};

// What the container cannot store is named with -V, and the file is written.
TEST_P(SndfileTagsLeftOut, AreNamedWithVerbose)
{
    const CLeftOutCase &c = GetParam();
    CTempFolder dir;
    const CSoundData sent{44100, 2, 0, MakeTone(44100, 2, 4410, 16), {}};
    WriteLayoutWave(dir.File("in.wav"), sent, 16, 0x3);
    const CQuarnelRun run =
        RunQuarnel({"convert", "-V", "-f", c.pszFormat, "--tag", c.pszTag, "in.wav", c.pszOutput}, dir.Path().string());
    ASSERT_EQ(run.nExitCode, 0) << run.err;
    const std::string said = run.out + run.err;
    EXPECT_NE(said.find(std::string("not carried into it: ") + c.pszNamed), std::string::npos) << said;
    // Leaving a tag out must not touch the audio.
    EXPECT_EQ(ReadSoundFile(dir.File(c.pszOutput)).samples, sent.samples);
}

// W64 drops all metadata, whereas CAF and RF64 drop just the field named. The message uses the
// converter's own key, so track=3 is reported as TRACKNUMBER.
const CLeftOutCase kLeftOutCases[] = {
    {"W64HoldsNone", "w64", "out.w64", "title=Song", "every field and picture (w64 output holds none of them)"},
    {"CafHasNoTrack", "caf", "out.caf", "track=3", "the fields TRACKNUMBER (not fields caf output holds)"},
    {"Rf64HasNoComposer", "rf64", "out.wav", "composer=Bach", "the fields COMPOSER (not fields rf64 output holds)"},
};

INSTANTIATE_TEST_SUITE_P(Tags, SndfileTagsLeftOut, testing::ValuesIn(kLeftOutCases),
                         [](const testing::TestParamInfo<CLeftOutCase> &testInfo) { return testInfo.param.pszName; });

// An existing file of RF64 content is replaced only under a name of RF64's.
TEST(SndfileExistingOutput, OfRf64IsReplacedOnlyUnderItsName)
{
    CTempFolder dir;
    const CSoundData sent{44100, 2, 0, MakeTone(44100, 2, 4410, 16), {}};
    WriteLayoutWave(dir.File("in.wav"), sent, 16, 0x3);
    // The extension .data stands for no format in this test, so each run states its format with
    // -f.
    ASSERT_EQ(RunQuarnel({"convert", "-q", "-f", "rf64", "in.wav", "kept.data"}, dir.Path().string()).nExitCode, 0);
    const std::string before = ReadFileBytes(dir.File("kept.data"));
    // Even with -y, flac is refused here; the last run differs only in giving rf64 for the same
    // name, and succeeds. What decides is therefore the match between the existing content and the
    // format asked for.
    const CQuarnelRun run = RunQuarnel({"convert", "-y", "-f", "flac", "in.wav", "kept.data"}, dir.Path().string());
    EXPECT_EQ(run.nExitCode, 2);
    EXPECT_NE(run.err.find("is an existing file of RF64 audio"), std::string::npos) << run.err;
    // The refusal has to come before the file is opened for writing, or its bytes would already be
    // gone.
    EXPECT_EQ(ReadFileBytes(dir.File("kept.data")), before);
    EXPECT_EQ(RunQuarnel({"convert", "-q", "-y", "-f", "rf64", "in.wav", "kept.data"}, dir.Path().string()).nExitCode,
              0);
}

// The arguments are appended to "convert in.wav", so each row has to end with the name of the
// output.
struct CUsageCase {
    const char *pszName;
    std::vector<std::string> args;
    const char *pszNamed; // a part of the message
};

void PrintTo(const CUsageCase &c, std::ostream *os) { *os << c.pszName; }

class SndfileUsage : public testing::TestWithParam<CUsageCase> {};

TEST_P(SndfileUsage, IsAUsageErrorNamingTheChoices)
{
    CTempFolder dir;
    const CSoundData sent{44100, 2, 0, MakeTone(44100, 2, 4410, 16), {}};
    WriteLayoutWave(dir.File("in.wav"), sent, 16, 0x3);
    std::vector<std::string> args = {"convert", "in.wav"};
    args.insert(args.end(), GetParam().args.begin(), GetParam().args.end());
    const CQuarnelRun run = RunQuarnel(args, dir.Path().string());
    EXPECT_EQ(run.nExitCode, 2);
    EXPECT_NE(run.err.find(GetParam().pszNamed), std::string::npos) << run.err;
    // Matters for the rows that name out.wav: a usage error must leave no output file behind.
    EXPECT_FALSE(std::ifstream(dir.File("out.wav")).good());
}

// The first row has a bad value. In the other two each option is well formed, and the conflict is
// with the output: caf under a .wav name, and --rf64 with the flac format that the extension
// selects.
const CUsageCase kUsageCases[] = {
    {"Rf64Sometimes", {"--rf64", "sometimes", "out.wav"}, "for --rf64: expected auto or never"},
    {"CafIntoWavName", {"-f", "caf", "out.wav"}, "has the extension of wav output, but -f gives caf"},
    {"Rf64ForFlac", {"--rf64", "never", "out.flac"}, "--rf64 is not used by flac"},
};

INSTANTIATE_TEST_SUITE_P(Settings, SndfileUsage, testing::ValuesIn(kUsageCases),
                         [](const testing::TestParamInfo<CUsageCase> &testInfo) { return testInfo.param.pszName; });

} // namespace
