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

#include "metadata_files.h"
#include "quarnel_process.h"
#include "test_audio.h"
#include "tests/support/temp_folder.h"

namespace {

namespace fs = std::filesystem;

const char *const kCopied = "no sample changes; the audio is copied behind the converter's header";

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
    WriteSoundFile(input, {44100,
                           c.nChannels,
                           c.nFormat,
                           MakeTone(44100, c.nChannels, c.nFrames, c.nBits),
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
    testing::Values(
        CCopyCase{
            "Stereo16", 2, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 16, 44100 * 3, {"--no-tags", "--tag", "title=Copied"}},
        CCopyCase{
            "Mono24OddFrames", 1, SF_FORMAT_WAV | SF_FORMAT_PCM_24, 24, 44101, {"--no-tags", "--tag", "title=Copied"}},
        CCopyCase{"Extensible16",
                  2,
                  SF_FORMAT_WAVEX | SF_FORMAT_PCM_16,
                  16,
                  30000,
                  {"--no-tags", "--tag", "title=Copied", "--tag", "artist=Quarnel"}},
        CCopyCase{
            "SixChannels24", 6, SF_FORMAT_WAVEX | SF_FORMAT_PCM_24, 24, 20000, {"--no-tags", "--tag", "title=Copied"}}),
    [](const testing::TestParamInfo<CCopyCase> &param) { return std::string(param.param.pszName); });

// The MD5 signature of a FLAC file's STREAMINFO (after the marker and the block header).
std::string StreamInfoMd5(const fs::path &path) { return ReadBytes(path).substr(4 + 4 + 18, 16); }

// A FLAC input's frames are copied behind its own STREAMINFO and seek table:
// the same samples, tags, cover and MD5 as the converter's own encoding of the
// same input read from a pipe, and flac -t passes.
TEST(QuarnelStreamCopyFlac, SamplesTagsAndMd5AreTheConverters)
{
    CTempFolder dir;
    const std::string folder = dir.Path().string();
    ASSERT_TRUE(MakeTaggedInput(folder, "in.flac"));
    const CQuarnelRun copied = Convert(dir, {"in.flac", "fast.flac"});
    const CQuarnelRun converted = RunShell("cd " + ShellQuote(folder) + " && cat in.flac | " + ShellQuote(QUARNEL_EXE) +
                                               " convert -V - normal.flac",
                                           folder);
    ASSERT_EQ(converted.nExitCode, 0) << converted.err;
    EXPECT_TRUE(TookCopy(copied)) << copied.err;
    EXPECT_FALSE(TookCopy(converted)) << converted.err;
    const std::string fast = dir.File("fast.flac");
    const std::string normal = dir.File("normal.flac");
    EXPECT_EQ(RunShell("flac -t -s " + ShellQuote(fast), folder).nExitCode, 0);
    EXPECT_EQ(ReadSoundFile(fast).samples, ReadSoundFile(normal).samples);
    EXPECT_EQ(StreamInfoMd5(fast), StreamInfoMd5(dir.File("in.flac")));
    EXPECT_EQ(StreamInfoMd5(fast), StreamInfoMd5(normal));
    EXPECT_EQ(TagLibFields(fast), TagLibFields(normal));
    EXPECT_FALSE(TagLibFields(fast).empty());
    EXPECT_EQ(FfmpegCover(fast, folder), FfmpegCover(normal, folder));
    EXPECT_FALSE(FfmpegCover(fast, folder).empty());
}

// The flac tool's seek table comes along unchanged: its offsets count from the first frame.
TEST(QuarnelStreamCopyFlac, SeekTableIsKept)
{
    CTempFolder dir;
    const std::string folder = dir.Path().string();
    WriteSoundFile(dir.File("in.wav"),
                   {44100, 2, SF_FORMAT_WAV | SF_FORMAT_PCM_16, MakeTone(44100, 2, 44100 * 25, 16), {}});
    ASSERT_EQ(RunShell("cd " + ShellQuote(folder) + " && flac -s -o in.flac in.wav", folder).nExitCode, 0);
    const CQuarnelRun run = Convert(dir, {"--tag", "title=Seek", "in.flac", "out.flac"});
    EXPECT_TRUE(TookCopy(run)) << run.err;
    const auto seekPoints = [&](const char *name) {
        return RunShell("metaflac --list --block-type=SEEKTABLE " + ShellQuote(dir.File(name)), folder).out;
    };
    EXPECT_NE(seekPoints("in.flac").find("point 1:"), std::string::npos) << seekPoints("in.flac");
    EXPECT_EQ(seekPoints("out.flac"), seekPoints("in.flac"));
    EXPECT_EQ(RunShell("flac -t -s " + ShellQuote(dir.File("out.flac")), folder).nExitCode, 0);
    EXPECT_EQ(ReadSoundFile(dir.File("out.flac")).samples, ReadSoundFile(dir.File("in.wav")).samples);
}

// The STREAMINFO of other shapes is read right: the copy is taken and decodes to the samples.
TEST(QuarnelStreamCopyFlac, ShapesAreCopied)
{
    struct CShape {
        int nRate, nChannels, nFormat, nBits;
    };
    for (const CShape &shape : {CShape{48000, 1, SF_FORMAT_WAV | SF_FORMAT_PCM_24, 24},
                                CShape{96000, 2, SF_FORMAT_WAVEX | SF_FORMAT_PCM_24, 24},
                                CShape{44100, 6, SF_FORMAT_WAVEX | SF_FORMAT_PCM_16, 16}}) {
        CTempFolder dir;
        const std::string folder = dir.Path().string();
        WriteSoundFile(dir.File("in.wav"), {shape.nRate,
                                            shape.nChannels,
                                            shape.nFormat,
                                            MakeTone(shape.nRate, shape.nChannels, shape.nRate * 2, shape.nBits),
                                            {}});
        ASSERT_EQ(RunShell("cd " + ShellQuote(folder) + " && flac -s -o in.flac in.wav", folder).nExitCode, 0);
        const CQuarnelRun run = Convert(dir, {"in.flac", "out.flac"});
        EXPECT_TRUE(TookCopy(run)) << shape.nChannels << " channels: " << run.err;
        EXPECT_EQ(RunShell("flac -t -s " + ShellQuote(dir.File("out.flac")), folder).nExitCode, 0);
        EXPECT_EQ(ReadSoundFile(dir.File("out.flac")).samples, ReadSoundFile(dir.File("in.wav")).samples);
    }
}

// The input's own tags, read from the named file, reach the copy as the converter writes them.
TEST(QuarnelStreamCopyTags, InputTagsAreWrittenByTheConverter)
{
    CTempFolder dir;
    WriteSoundFile(
        dir.File("in.wav"),
        {48000, 2, SF_FORMAT_WAV | SF_FORMAT_PCM_16, MakeTone(48000, 2, 48000, 16), {{SF_STR_TITLE, "Own title"}}});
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
    const std::vector<std::vector<std::string>> changes = {{"--gain", "-3"}, {"-r", "44100"}, {"-b", "24"},
                                                           {"-c", "1"},      {"--norm"},      {"-f", "flac"}};
    for (const std::vector<std::string> &change : changes) {
        std::vector<std::string> args = change;
        const std::string output = change.front() == "-f" ? "out.flac" : "out.wav";
        args.insert(args.end(), {"-y", "in.wav", output});
        const CQuarnelRun run = Convert(dir, args);
        EXPECT_FALSE(TookCopy(run)) << change.front();
        EXPECT_GT(ReadSoundFile(dir.File(output)).samples.size(), 0u) << change.front();
    }
}

// A FLAC input whose frames the converter would change, or whose STREAMINFO
// has no MD5 to keep, is encoded by the converter, which computes it.
TEST(QuarnelStreamCopyRefused, FlacThatChangesIsEncoded)
{
    CTempFolder dir;
    const std::string folder = dir.Path().string();
    WriteSoundFile(dir.File("in.wav"), {44100, 2, SF_FORMAT_WAV | SF_FORMAT_PCM_16, MakeTone(44100, 2, 44100, 16), {}});
    ASSERT_EQ(RunShell("cd " + ShellQuote(folder) +
                           " && flac -s -o in.flac in.wav && flac -s --no-md5-sum "
                           "-o nomd5.flac in.wav",
                       folder)
                  .nExitCode,
              0);
    for (const std::vector<std::string> &args :
         std::vector<std::vector<std::string>>{{"-b", "24", "in.flac", "wide.flac"},
                                               {"--gain", "-1", "in.flac", "gain.flac"},
                                               {"nomd5.flac", "md5.flac"}}) {
        const CQuarnelRun run = Convert(dir, args);
        EXPECT_FALSE(TookCopy(run)) << args.back();
        EXPECT_EQ(RunShell("flac -t -s " + ShellQuote(dir.File(args.back())), folder).nExitCode, 0) << args.back();
    }
    EXPECT_NE(StreamInfoMd5(dir.File("md5.flac")), std::string(16, '\0'));
    EXPECT_EQ(StreamInfoMd5(dir.File("md5.flac")), StreamInfoMd5(dir.File("in.flac")));
}

// A FLAC file damaged in its frames (cut short, or bytes changed in the
// middle) is not copied: every frame is checked on the way, and the
// conversion fails naming the damage and leaves nothing; --salvage converts
// what decodes, through the converter.
TEST(QuarnelStreamCopyRefused, DamagedFlacFailsAndSalvageConverts)
{
    CTempFolder dir;
    const std::string folder = dir.Path().string();
    WriteSoundFile(dir.File("in.wav"),
                   {44100, 2, SF_FORMAT_WAV | SF_FORMAT_PCM_16, MakeTone(44100, 2, 44100 * 5, 16), {}});
    ASSERT_EQ(RunShell("cd " + ShellQuote(folder) + " && flac -s -o in.flac in.wav", folder).nExitCode, 0);
    const uintmax_t cbFlac = fs::file_size(dir.File("in.flac"));
    ASSERT_EQ(RunShell("cd " + ShellQuote(folder) +
                           " && cp in.flac cut.flac && cp in.flac flipped.flac && "
                           "printf 'QUARNEL!' | dd of=flipped.flac bs=1 seek=" +
                           std::to_string(cbFlac / 2) + " conv=notrunc status=none",
                       folder)
                  .nExitCode,
              0);
    fs::resize_file(dir.File("cut.flac"), cbFlac / 2);
    for (const char *name : {"cut.flac", "flipped.flac"}) {
        const std::string output = std::string("out-") + name;
        const CQuarnelRun run = RunQuarnel({"convert", name, output}, folder);
        EXPECT_EQ(run.nExitCode, 1) << name << ": " << run.err;
        EXPECT_NE(run.err.find(std::string(name) + ": the input is damaged: "), std::string::npos) << run.err;
        EXPECT_FALSE(fs::exists(dir.File(output))) << name;
        const CQuarnelRun salvaged = RunQuarnel({"convert", "-V", "--salvage", name, output}, folder);
        EXPECT_EQ(salvaged.nExitCode, 0) << name << ": " << salvaged.err;
        EXPECT_FALSE(TookCopy(salvaged)) << name;
        EXPECT_EQ(RunShell("flac -t -s " + ShellQuote(dir.File(output)), folder).nExitCode, 0) << name;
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
    WriteSoundFile(dir.File("long.wav"),
                   {48000, 2, SF_FORMAT_WAV | SF_FORMAT_PCM_16, MakeTone(48000, 2, 48000 * 4, 16), {}});
    const CQuarnelRun probe =
        RunShell("cd " + ShellQuote(dir.Path().string()) +
                     " && mkdir probe && unshare -m mount -t tmpfs -o size=64k quarnel-test probe",
                 dir.Path().string());
    if (probe.nExitCode != 0) {
        GTEST_SKIP() << "no private mount namespace with a tmpfs here: " << probe.err;
    }
    // Noise, so that the FLAC file is as large as the WAVE file.
    ASSERT_EQ(RunShell("cd " + ShellQuote(dir.Path().string()) +
                           " && sox -n -r 48000 -c 2 -b 16 long.flac synth 4 whitenoise vol 0.5",
                       dir.Path().string())
                  .nExitCode,
              0);
    for (const std::string name : {"long.wav", "long.flac"}) {
        const std::string output = "small/out" + name.substr(name.find('.'));
        const std::string script = "mkdir -p small && mount -t tmpfs -o size=256k quarnel-test small && " +
                                   ShellQuote(QUARNEL_EXE) + " convert -V " + name + " " + output +
                                   "; echo \"rc=$?\"; ls -A small";
        const CQuarnelRun run =
            RunShell("cd " + ShellQuote(dir.Path().string()) + " && unshare -m sh -c " + ShellQuote(script),
                     dir.Path().string());
        EXPECT_TRUE(TookCopy(run)) << run.err;
        EXPECT_NE(run.out.find("rc=1\n"), std::string::npos) << run.out << run.err;
        EXPECT_NE(run.err.find(output + ": the disk is full"), std::string::npos) << run.err;
        EXPECT_EQ(run.out.substr(run.out.find("rc=1\n") + 5), "") << name << ": the full disk keeps a partial file";
    }
}

// The file-size limit met during the copy is named, and nothing is left.
TEST(QuarnelStreamCopyFailure, FileSizeLimitLeavesNothing)
{
    CTempFolder dir;
    WriteSoundFile(dir.File("long.wav"),
                   {48000, 2, SF_FORMAT_WAV | SF_FORMAT_PCM_16, MakeTone(48000, 2, 48000 * 4, 16), {}});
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
