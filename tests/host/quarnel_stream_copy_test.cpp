// A conversion that changes no sample copies the input's sample bytes behind
// the header the converter made: the file is the one the converter writes from
// the samples, byte for byte; anything that changes a sample takes the
// converter's own path; a copy that fails leaves nothing.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "quarnel_process.h"
#include "test_audio.h"
#include "tests/support/temp_folder.h"

namespace {

namespace fs = std::filesystem;

const char *const kCopied = "no sample changes; they are copied behind the converter's header";

std::string ReadBytes(const fs::path &path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// quarnel with -V in dir; fails the test when it fails.
CQuarnelRun Convert(const CTempFolder &dir, std::vector<std::string> args)
{
    args.insert(args.begin(), {"convert", "-V"});
    const CQuarnelRun run = RunQuarnel(args, dir.Path().string());
    EXPECT_EQ(run.nExitCode, 0) << run.err;
    return run;
}

bool TookCopy(const CQuarnelRun &run) { return run.err.find(kCopied) != std::string::npos; }

struct CCopyCase {
    const char *pszName;
    int nChannels;
    int nFormat;
    int nBits;
    int64_t nFrames;
    std::vector<std::string> extra; // further options, the same for both conversions
};

class QuarnelStreamCopy : public testing::TestWithParam<CCopyCase> {};

// The same input read from a pipe goes through the converter (a pipe cannot be
// copied from): both files must hold the same bytes.
TEST_P(QuarnelStreamCopy, FileIsTheConvertersByteForByte)
{
    const CCopyCase &c = GetParam();
    CTempFolder dir;
    const std::string input = dir.File("in.wav");
    WriteSoundFile(input, {44100, c.nChannels, c.nFormat, MakeTone(44100, c.nChannels, c.nFrames, c.nBits),
                           {{SF_STR_TITLE, "Copied"}, {SF_STR_ARTIST, "Quarnel"}}});
    std::vector<std::string> fast = c.extra;
    fast.insert(fast.end(), {"in.wav", "fast.wav"});
    std::string options;
    for (const std::string &option : c.extra) {
        options += " " + ShellQuote(option);
    }
    const CQuarnelRun copied = Convert(dir, fast);
    const CQuarnelRun converted = RunShell("cd " + ShellQuote(dir.Path().string()) + " && cat in.wav | " +
                                               ShellQuote(QUARNEL_EXE) + " convert -V" + options + " - normal.wav",
                                           dir.Path().string());
    ASSERT_EQ(converted.nExitCode, 0) << converted.err;
    EXPECT_TRUE(TookCopy(copied)) << copied.err;
    EXPECT_FALSE(TookCopy(converted)) << converted.err;
    const std::string bytes = ReadBytes(dir.File("fast.wav"));
    EXPECT_EQ(bytes, ReadBytes(dir.File("normal.wav")));
    EXPECT_EQ(ReadSoundFile(dir.File("fast.wav")).samples, ReadSoundFile(input).samples);
    EXPECT_NE(bytes.find("Copied"), std::string::npos) << "the title tag is lost";
}

INSTANTIATE_TEST_SUITE_P(
    Shapes, QuarnelStreamCopy,
    testing::Values(CCopyCase{"Stereo16", 2, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 16, 44100 * 3, {"--no-tags", "--tag", "title=Copied"}},
                    CCopyCase{"Mono24OddFrames", 1, SF_FORMAT_WAV | SF_FORMAT_PCM_24, 24, 44101, {"--no-tags", "--tag", "title=Copied"}},
                    CCopyCase{"Extensible16", 2, SF_FORMAT_WAVEX | SF_FORMAT_PCM_16, 16, 30000, {"--no-tags", "--tag", "title=Copied", "--tag", "artist=Quarnel"}},
                    CCopyCase{"SixChannels24", 6, SF_FORMAT_WAVEX | SF_FORMAT_PCM_24, 24, 20000, {"--no-tags", "--tag", "title=Copied"}}),
    [](const testing::TestParamInfo<CCopyCase> &param) { return std::string(param.param.pszName); });

// The input's own tags, read from the named file, reach the copy as the converter writes them.
TEST(QuarnelStreamCopyTags, InputTagsAreWrittenByTheConverter)
{
    CTempFolder dir;
    WriteSoundFile(dir.File("in.wav"), {48000, 2, SF_FORMAT_WAV | SF_FORMAT_PCM_16, MakeTone(48000, 2, 48000, 16),
                                        {{SF_STR_TITLE, "Own title"}}});
    const CQuarnelRun run = Convert(dir, {"in.wav", "out.wav"});
    EXPECT_TRUE(TookCopy(run)) << run.err;
    const CSoundData out = ReadSoundFile(dir.File("out.wav"));
    EXPECT_EQ(out.samples, ReadSoundFile(dir.File("in.wav")).samples);
    ASSERT_FALSE(out.strings.empty());
    EXPECT_EQ(out.strings.front().second, "Own title");
}

// Whatever changes a sample, or the file's shape, goes through the converter.
TEST(QuarnelStreamCopyRefused, ChangesTakeTheConverter)
{
    CTempFolder dir;
    WriteSoundFile(dir.File("in.wav"), {48000, 2, SF_FORMAT_WAV | SF_FORMAT_PCM_16, MakeTone(48000, 2, 24000, 16), {}});
    const std::vector<std::vector<std::string>> changes = {
        {"--gain", "-3"}, {"-r", "44100"}, {"-b", "24"}, {"-c", "1"}, {"--norm"}, {"-f", "flac"}};
    for (const std::vector<std::string> &change : changes) {
        std::vector<std::string> args = change;
        const std::string output = change.front() == "-f" ? "out.flac" : "out.wav";
        args.insert(args.end(), {"-y", "in.wav", output});
        const CQuarnelRun run = Convert(dir, args);
        EXPECT_FALSE(TookCopy(run)) << change.front();
        EXPECT_GT(ReadSoundFile(dir.File(output)).samples.size(), 0u) << change.front();
    }
}

// A WAVE input whose data chunk claims more than the file holds is converted
// as far as it decodes, not copied.
TEST(QuarnelStreamCopyRefused, TruncatedInputIsConverted)
{
    CTempFolder dir;
    WriteSoundFile(dir.File("in.wav"), {48000, 2, SF_FORMAT_WAV | SF_FORMAT_PCM_16, MakeTone(48000, 2, 48000, 16), {}});
    fs::resize_file(dir.File("in.wav"), fs::file_size(dir.File("in.wav")) - 4000);
    const CQuarnelRun run = Convert(dir, {"in.wav", "out.wav"});
    EXPECT_FALSE(TookCopy(run)) << run.err;
    EXPECT_EQ(ReadSoundFile(dir.File("out.wav")).samples, ReadSoundFile(dir.File("in.wav")).samples);
}

// A copy that finds the disk full fails, says so, and leaves nothing.
TEST(QuarnelStreamCopyFailure, FullDiskLeavesNothing)
{
    CTempFolder dir;
    WriteSoundFile(dir.File("long.wav"), {48000, 2, SF_FORMAT_WAV | SF_FORMAT_PCM_16,
                                          MakeTone(48000, 2, 48000 * 4, 16), {}});
    const CQuarnelRun probe = RunShell("cd " + ShellQuote(dir.Path().string()) +
                                           " && mkdir probe && unshare -m mount -t tmpfs -o size=64k quarnel-test probe",
                                       dir.Path().string());
    if (probe.nExitCode != 0) {
        GTEST_SKIP() << "no private mount namespace with a tmpfs here: " << probe.err;
    }
    const std::string script = "mkdir -p small && mount -t tmpfs -o size=256k quarnel-test small && " +
                               ShellQuote(QUARNEL_EXE) + " convert -V long.wav small/out.wav; echo \"rc=$?\"; ls -A small";
    const CQuarnelRun run = RunShell("cd " + ShellQuote(dir.Path().string()) + " && unshare -m sh -c " +
                                         ShellQuote(script),
                                     dir.Path().string());
    EXPECT_TRUE(TookCopy(run)) << run.err;
    EXPECT_NE(run.out.find("rc=1\n"), std::string::npos) << run.out << run.err;
    EXPECT_NE(run.err.find("small/out.wav: the disk is full"), std::string::npos) << run.err;
    EXPECT_EQ(run.out.substr(run.out.find("rc=1\n") + 5), "") << "the full disk keeps a partial file";
}

// The file-size limit met during the copy is named, and nothing is left.
TEST(QuarnelStreamCopyFailure, FileSizeLimitLeavesNothing)
{
    CTempFolder dir;
    WriteSoundFile(dir.File("long.wav"), {48000, 2, SF_FORMAT_WAV | SF_FORMAT_PCM_16,
                                          MakeTone(48000, 2, 48000 * 4, 16), {}});
    fs::create_directory(dir.Path() / "out");
    const CQuarnelRun run = RunShell("cd " + ShellQuote(dir.Path().string()) + " && ulimit -f 128 && " +
                                         ShellQuote(QUARNEL_EXE) + " convert -V long.wav out/long.wav",
                                     dir.Path().string());
    EXPECT_TRUE(TookCopy(run)) << run.err;
    EXPECT_EQ(run.nExitCode, 1) << run.err;
    EXPECT_NE(run.err.find("out/long.wav: the file-size limit of 65536 bytes (ulimit -f) was reached"),
              std::string::npos)
        << run.err;
    EXPECT_TRUE(fs::is_empty(dir.Path() / "out")) << "a partial file was left behind";
}

} // namespace
