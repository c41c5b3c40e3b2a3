// Ogg Vorbis and AAC (.m4a, ADTS) output through the host's encoders: the
// settings each takes, refused before any file exists when they are out of
// its range; the layouts it cannot hold folded down to stereo; the quality
// and bit rate reaching the encoder.
#include <gtest/gtest.h>

#include <filesystem>

#include "tests/host/layout_wave.h"
#include "tests/support/temp_folder.h"
#include "metadata_files.h"
#include "quarnel_process.h"
#include "test_audio.h"

namespace {

namespace fs = std::filesystem;

// The files in the folder other than the run's own (a .run* record).
size_t FileCount(const fs::path &folder)
{
    // A name that merely begins with .run is left out, and folders are not entered, so a subfolder
    // counts as one.
    size_t nFiles = 0;
    for (const auto &entry : fs::directory_iterator(folder)) {
        nFiles += entry.path().filename().string().starts_with(".run") ? 0 : 1;
    }
    return nFiles;
}

TEST(QuarnelVorbisAac, RefusesWhatTheEncoderDoesNotTakeBeforeAnyFileExists)
{
    // One refused command line: args go after "convert in.wav", and pszMessage is a part of
    // stderr, not the whole of it.
    struct CRefusal {
        std::vector<std::string> args;
        int nExitCode;
        const char *pszMessage;
    };
    // Exit code 2 goes with settings refused whatever the input is; exit code 1 with those that
    // depend on the rate and channel count, the last three rows.
    const CRefusal refusals[] = {
        {{"out.ogg", "--quality", "11"}, 2, "invalid value '11' for --quality: expected a whole number from -1 to 10"},
        {{"out.ogg", "--bitrate", "1k"}, 2, "--bitrate 1k is outside what ogg (0x30040001) output takes: 8k to 1920k"},
        {{"out.ogg", "--level", "3"},
         2,
         "--level is not used by ogg (0x30040001) output: give --quality 3, the quality of level 3"},
        {{"out.ogg", "--level", "4"}, 2, "give --quality 5, the quality of level 4"},
        {{"out.ogg", "--quality", "3", "--bitrate", "128k"},
         2,
         "--quality and --bitrate each set the bit rate of ogg (0x30040001) output: give one of them"},
        {{"out.ogg", "--finish-mode", "1"}, 2, "--finish-mode is not used by ogg (0x30040001) output"},
        {{"out.m4a", "--bitrate", "3000k"},
         2,
         "--bitrate 3000k is outside what m4a (0x30050001) output takes: 8k to 2304k"},
        {{"out.aac", "--bitrate", "1k"}, 2, "--bitrate 1k is outside what aac (0x30060001) output takes: 8k to 2304k"},
        {{"out.m4a", "--quality", "5"}, 2, "--quality is not used by m4a (0x30050001) output"},
        {{"out.aac", "--level", "2"}, 2, "--level is not used by aac (0x30060001) output"},
        // What the encoder takes at the file's rate and channel count.
        {{"out.ogg", "--bitrate", "600k"},
         1,
         "out.ogg: the Vorbis encoder failed: libvorbisenc has no mode for 600 kbit/s with 2 channels at 44100 Hz; it "
         "takes 45 to 500 kbit/s there"},
        {{"out.ogg", "--bitrate", "128k", "-r", "96000"},
         1,
         "at 96000 Hz; it has no managed bit rate there, only quality modes"},
        {{"out.m4a", "-r", "192000"}, 1, "out.m4a: MP4 output allows rates from 8000 to 96000 Hz, not 192000 Hz"},
    };
    // Each row gets a folder of its own, so a file left by one refusal cannot upset the count of
    // the next.
    for (const CRefusal &r : refusals) {
        CTempFolder dir;
        const std::string folder = dir.Path().string();
        // The 600k row's message quotes 2 channels at 44100 Hz, so this input and that row have to
        // change together.
        WriteSoundFile(dir.File("in.wav"),
                       {44100, 2, SF_FORMAT_WAV | SF_FORMAT_PCM_16, MakeTone(44100, 2, 1000, 16), {}});
        std::vector<std::string> args = {"convert", "in.wav"};
        args.insert(args.end(), r.args.begin(), r.args.end());
        const CQuarnelRun run = RunQuarnel(args, folder);
        EXPECT_EQ(run.nExitCode, r.nExitCode) << r.pszMessage;
        EXPECT_NE(run.err.find(r.pszMessage), std::string::npos) << run.err;
        // The one file is in.wav; an empty or half-made output would raise the count to 2.
        EXPECT_EQ(FileCount(dir.Path()), 1u) << "only the input: " << r.pszMessage;
    }
}

// A layout the format has no configuration for is folded down to stereo, with
// the reason said; the layouts it has keep their channels.
TEST(QuarnelVorbisAac, LayoutsTheFormatCannotHoldFoldToStereo)
{
    // dwMask has one bit set for each channel: 0x33 and 0x107 have four, 0x70F has seven.
    struct CCase {
        const char *pszOutput;
        int nChannels;
        uint32_t dwMask;
        int nExpectedChannels;
        const char *pszWarning; // empty: no fold
    };
    // The two four-channel masks show that the layout decides and not the count alone: m4a folds
    // 0x33 but keeps 0x107, which ogg folds.
    const CCase cases[] = {
        {"quad.m4a", 4, 0x33, 2, "4 channels folded down to stereo: m4a output cannot hold its channel layout"},
        {"sixone.aac", 7, 0x70F, 2, "7 channels folded down to stereo: aac output takes 1 to 6 or 8 channels"},
        {"front.ogg", 4, 0x107, 2, "4 channels folded down to stereo: ogg output cannot hold its channel layout"},
        {"sixone.ogg", 7, 0x70F, 7, ""},
        {"front.m4a", 4, 0x107, 4, ""},
    };
    for (const CCase &c : cases) {
        CTempFolder dir;
        const std::string folder = dir.Path().string();
        const CSoundData sent{48000, c.nChannels, 0, MakeTone(48000, c.nChannels, 24000, 16), {}};
        WriteLayoutWave(dir.File("in.wav"), sent, 16, c.dwMask);
        const CQuarnelRun run = RunQuarnel({"convert", "in.wav", c.pszOutput}, folder);
        // A failed conversion ends the test here, since there would be no output for ffprobe to
        // read.
        ASSERT_EQ(run.nExitCode, 0) << run.err;
        // The first character is read without a null check, so a row without a warning needs ""
        // and not nullptr. Such a row also fails on a warning about anything else.
        if (c.pszWarning[0] != 0) {
            EXPECT_NE(run.err.find(std::string("quarnel: warning: in.wav: ") + c.pszWarning), std::string::npos)
                << run.err;
        } else {
            EXPECT_EQ(run.err.find("warning"), std::string::npos) << run.err;
        }
        // ffprobe reads the channel count from the finished file, independently of the host. With
        // csv=p=0 it prints the bare number and a newline for each stream, so a second stream
        // would fail the comparison too.
        EXPECT_EQ(
            RunShell("ffprobe -v error -show_entries stream=channels -of csv=p=0 " + ShellQuote(dir.File(c.pszOutput)),
                     folder)
                .out,
            std::to_string(c.nExpectedChannels) + "\n")
            << c.pszOutput;
    }
}

// Gives each test three seconds of stereo white noise. Noise hardly compresses, so the size of an
// output follows the quality or bit rate asked for. The outputs compared within a test come from
// the same in.wav.
class QuarnelVorbisAacSettings : public testing::Test {
protected:
    void SetUp() override
    {
        RunShell("sox -q -n -r 44100 -c 2 -b 16 " + ShellQuote(m_dir.File("in.wav")) + " synth 3 whitenoise gain -6",
                 m_folder);
        // The exit code of sox is not looked at; a missing or failing sox shows up here, before a
        // test converts anything.
        ASSERT_TRUE(fs::exists(m_dir.Path() / "in.wav"));
    }

    // Converts in.wav to output and returns the output's size in bytes; some callers want only the
    // file and drop the size. A non-zero exit is recorded without stopping, and file_size then
    // throws if no output was made, which also fails the test.
    uintmax_t ConvertedSize(const std::string &output, std::vector<std::string> options)
    {
        std::vector<std::string> args = {"convert", "-q", "in.wav", output};
        args.insert(args.end(), options.begin(), options.end());
        const CQuarnelRun run = RunQuarnel(args, m_folder);
        EXPECT_EQ(run.nExitCode, 0) << run.err;
        return fs::file_size(m_dir.Path() / output);
    }

    // m_dir has to stay above m_folder, whose initializer reads its path: members are initialized
    // in the order of their declaration.
    CTempFolder m_dir;
    const std::string m_folder = m_dir.Path().string();
};

TEST_F(QuarnelVorbisAacSettings, VorbisQualityFiveIsTheDefault)
{
    ConvertedSize("default.ogg", {});
    ConvertedSize("five.ogg", {"--quality", "5"});
    // Whole files are compared, headers included, so this also needs the Ogg stream serial number
    // to be the same in both runs.
    EXPECT_EQ(ReadFileBytes(m_dir.File("default.ogg")), ReadFileBytes(m_dir.File("five.ogg")));
    // -1 and 10 are the ends of the range that the refusal of --quality 11 names.
    EXPECT_LT(ConvertedSize("low.ogg", {"--quality", "-1"}), ConvertedSize("high.ogg", {"--quality", "10"}));
}

TEST_F(QuarnelVorbisAacSettings, BitRatesReachTheEncoders)
{
    ConvertedSize("managed.ogg", {"--bitrate", "128k"});
    const std::string info = RunShell("ogginfo " + ShellQuote(m_dir.File("managed.ogg")), m_folder).out;
    // ogginfo reads the nominal rate from the Vorbis header, so the 128k is seen to have arrived
    // in the stream and not just to have been accepted.
    EXPECT_NE(info.find("Nominal bitrate: 128.000000 kb/s"), std::string::npos) << info;
    // Only the extension of these names is used: the files written are low.m4a, default.m4a,
    // low.aac and default.aac.
    for (const char *pszOutput : {"out.m4a", "out.aac"}) {
        const std::string extension = fs::path(pszOutput).extension().string();
        const uintmax_t nLow = ConvertedSize("low" + extension, {"--bitrate", "64k"});
        const uintmax_t nDefault = ConvertedSize("default" + extension, {});
        // 3 s of noise at 64k and at the default 192k: about 24 and 72 kB.
        EXPECT_LT(nLow, 30000u) << pszOutput;
        // 64000 bit/s for 3 s is 24000 bytes and 192000 bit/s is 72000, so the limits leave 6000
        // bytes above the one and 12000 below the other for container overhead and rate drift.
        EXPECT_GT(nDefault, 60000u) << pszOutput;
    }
}

} // namespace
