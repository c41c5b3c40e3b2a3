// Metadata carried through quarnel: inputs of several containers with every
// field, non-ASCII text and a cover, converted into each output format and
// read back with ffprobe, ffmpeg and TagLib.
#include <gtest/gtest.h>

#include <taglib/mp4file.h>

#include <filesystem>
#include <regex>
#include <tuple>

#include "tests/support/temp_folder.h"
#include "metadata_files.h"
#include "quarnel_process.h"
#include "test_audio.h"

namespace {

struct COutputCase {
    const char *pszExtension;
};

const char *const kInputs[] = {"in.flac", "in.wav", "in.ogg", "in.mp3", "in.m4a"};
// WAVE holds what RIFF INFO does not in an ID3v2 chunk.
const COutputCase kOutputs[] = {{".wav"}, {".flac"}, {".mp3"}, {".ogg"}, {".opus"}, {".m4a"}};

// Whether `quarnel formats` lists a format writing files of this extension.
bool FormatListed(const std::string &extension, const std::string &folder)
{
    const CQuarnelRun run = RunQuarnel({"formats"}, folder);
    return run.out.find(" " + extension + " ") != std::string::npos;
}

// Formats whose tags the converter's tag step writes through a tag component:
// whether that component reaches the file in this build (a title given with
// --tag comes back).
bool TagStepWrites(const std::string &extension, const std::string &folder)
{
    MakeTone(folder, ".probe.wav");
    const std::string probe = ".probe-out" + extension;
    RunQuarnel({"convert", "-q", "-y", "--tag", "title=probe", ".probe.wav", probe}, folder);
    return FfprobeFields(folder + "/" + probe, folder).contains("title");
}

// The fields of a RIFF INFO list among these.
CFieldMap InfoFields(const CFieldMap &fields)
{
    CFieldMap info;
    for (const auto &[key, value] : fields) {
        if (std::find(InfoFieldKeys().begin(), InfoFieldKeys().end(), key) != InfoFieldKeys().end()) {
            info[key] = value;
        }
    }
    return info;
}

// The fields the input holds: a WAVE input made by ffmpeg holds RIFF INFO alone.
CFieldMap ExpectedFields(const std::string &input)
{
    return input.ends_with(".wav") ? InfoFields(FullFields()) : FullFields();
}

using CRoundTripCase = std::tuple<const char *, COutputCase>;

// "ogg_to_wav": the name of a case, in test names and listings.
std::string CaseText(const CRoundTripCase &roundTrip)
{
    return std::string(std::get<0>(roundTrip)).substr(3) + "_to_" +
           std::string(std::get<1>(roundTrip).pszExtension).substr(1);
}

void PrintTo(const CRoundTripCase &roundTrip, std::ostream *os) { *os << CaseText(roundTrip); }

std::string CaseName(const testing::TestParamInfo<CRoundTripCase> &info) { return CaseText(info.param); }

class QuarnelMetadataRoundTrip : public testing::TestWithParam<CRoundTripCase> {};

TEST_P(QuarnelMetadataRoundTrip, EveryFieldTheTargetHoldsComesBack)
{
    const std::string input = std::get<0>(GetParam());
    const COutputCase output = std::get<1>(GetParam());
    CTempFolder dir;
    const std::string folder = dir.Path().string();
    if (!FormatListed(output.pszExtension, folder)) {
        GTEST_SKIP() << "no output format for " << output.pszExtension << " in this build";
    }
    const bool bTagStep = std::string(output.pszExtension) == ".wav" || std::string(output.pszExtension) == ".mp3";
    if (bTagStep && !TagStepWrites(output.pszExtension, folder)) {
        GTEST_SKIP() << "the tag component for " << output.pszExtension
                     << " (CLSID_TagWriter1002 / CLSID_TagWriter1001) is not available to quarnel in this build";
    }
    ASSERT_TRUE(MakeTaggedInput(folder, input)) << input;
    const std::string out = "out" + std::string(output.pszExtension);
    const CQuarnelRun run = RunQuarnel({"convert", "-q", input, out}, folder);
    if (input.ends_with(".m4a") && run.err.find("cannot read it as audio") != std::string::npos) {
        GTEST_SKIP() << "this build's input reader does not decode M4A";
    }
    ASSERT_EQ(run.nExitCode, 0) << run.err;

    const CFieldMap expected = ExpectedFields(input);
    const bool bWaveOutput = out == "out.wav";
    // ffmpeg reads a WAVE file's RIFF INFO and, of its ID3v2 chunk, the pictures alone.
    EXPECT_EQ(FfprobeFields(dir.File(out), folder), bWaveOutput ? InfoFields(expected) : expected)
        << input << " -> " << out;
    // TagLib reads the ID3v2 chunk, and RIFF INFO alone only through its basic fields,
    // which cut a date to its year.
    if (!input.ends_with(".wav") || !bWaveOutput) {
        EXPECT_EQ(TagLibFields(dir.File(out)), expected) << input << " -> " << out;
    }
    const bool bCoverExpected = !input.ends_with(".wav");
    EXPECT_EQ(FfmpegCover(dir.File(out), folder), bCoverExpected ? ReadFileBytes(dir.File("cover.png")) : "")
        << input << " -> " << out;
}

INSTANTIATE_TEST_SUITE_P(Containers, QuarnelMetadataRoundTrip,
                         testing::Combine(testing::ValuesIn(kInputs), testing::ValuesIn(kOutputs)), CaseName);

TEST(QuarnelMetadata, TagOptionsReplaceDropAndStartEmpty)
{
    CTempFolder dir;
    const std::string folder = dir.Path().string();
    ASSERT_TRUE(MakeTaggedInput(folder, "in.flac"));
    CQuarnelRun run = RunQuarnel({"convert", "-q", "in.flac", "changed.flac", "--tag", "genre=Blues", "--tag",
                                  "comment=", "--tag", "title=Neu \xC3\xBC"},
                                 folder);
    ASSERT_EQ(run.nExitCode, 0) << run.err;
    CFieldMap expected = FullFields();
    expected["genre"] = "Blues";
    expected["title"] = "Neu \xC3\xBC";
    expected.erase("comment");
    EXPECT_EQ(TagLibFields(dir.File("changed.flac")), expected);

    run = RunQuarnel({"convert", "-q", "--no-tags", "--tag", "artist=Only", "in.flac", "bare.flac"}, folder);
    ASSERT_EQ(run.nExitCode, 0) << run.err;
    EXPECT_EQ(TagLibFields(dir.File("bare.flac")), (CFieldMap{{"artist", "Only"}}));
    EXPECT_EQ(FfmpegCover(dir.File("bare.flac"), folder), "");

    run = RunQuarnel({"convert", "-q", "--tag", "=calm", "in.flac", "x.flac"}, folder);
    EXPECT_EQ(run.nExitCode, 2);
    EXPECT_NE(run.err.find("invalid tag key '': a key is printable ASCII without '='"), std::string::npos) << run.err;
}

// The text of an .m4a file's item, under TagLib's key ("----:<mean>:<name>" for a freeform one).
std::string Mp4ItemText(const std::string &path, const char *pszKey)
{
    const TagLib::MP4::File file(path.c_str(), false);
    if (!file.isValid() || !file.tag()->contains(pszKey)) {
        return {};
    }
    return file.tag()->item(pszKey).toStringList().toString().to8Bit(true);
}

TEST(QuarnelMetadata, TaggedM4aKeepsItsFileIdentifier)
{
    CTempFolder dir;
    const std::string folder = dir.Path().string();
    if (!FormatListed(".m4a", folder)) {
        GTEST_SKIP() << "no output format for .m4a in this build";
    }
    MakeTone(folder, "in.wav");
    const CQuarnelRun run = RunQuarnel({"convert", "-q", "--tag", "title=Tagged", "in.wav", "out.m4a"}, folder);
    ASSERT_EQ(run.nExitCode, 0) << run.err;
    EXPECT_EQ(TagLibFields(dir.File("out.m4a")), (CFieldMap{{"title", "Tagged"}}));
    const std::string fileId = Mp4ItemText(dir.File("out.m4a"), "----:com.quarnel:QUARNEL_FILE_ID");
    EXPECT_TRUE(std::regex_match(fileId, std::regex("[0-9A-F]{40}"))) << "'" << fileId << "'";
}

// White noise, which FLAC hardly compresses: some 170 KiB of FLAC a second.
std::string MakeNoise(const CTempFolder &dir, const std::string &name, int nSeconds)
{
    RunShell("sox -q -n -r 44100 -c 2 -b 16 " + ShellQuote(dir.File(name)) + " synth " + std::to_string(nSeconds) +
                 " whitenoise gain -6",
             dir.Path().string());
    return name;
}

// in.flac from the wave file with a front cover of cbCover random bytes,
// made by the reference tools; returns the cover.
std::string MakeFlacWithCover(const CTempFolder &dir, const std::string &wave, size_t cbCover)
{
    const std::string folder = dir.Path().string();
    RunShell("head -c " + std::to_string(cbCover) + " /dev/urandom > " + ShellQuote(dir.File("big.png")), folder);
    RunShell("flac -s -o " + ShellQuote(dir.File("in.flac")) + " " + ShellQuote(dir.File(wave)) +
                 " && metaflac --import-picture-from='3|image/png||32x32x24|" + dir.File("big.png") + "' " +
                 ShellQuote(dir.File("in.flac")),
             folder);
    return ReadFileBytes(dir.File("big.png"));
}

TEST(QuarnelMetadata, FlacTagsGoIntoThePaddingWithoutMovingTheAudio)
{
    CTempFolder dir;
    const std::string folder = dir.Path().string();
    // Long enough that the reserved padding is kept rather than trimmed to a small file's share.
    MakeNoise(dir, "long.wav", 20);
    ASSERT_EQ(RunQuarnel({"convert", "-q", "--no-tags", "long.wav", "plain.flac"}, folder).nExitCode, 0);
    ASSERT_EQ(RunQuarnel({"convert", "-q", "--tag", "title=Padding", "--tag", "artist=Quarnel", "long.wav",
                          "tagged.flac"},
                         folder)
                  .nExitCode,
              0);
    const std::string plain = ReadFileBytes(dir.File("plain.flac"));
    const std::string tagged = ReadFileBytes(dir.File("tagged.flac"));
    ASSERT_EQ(tagged.size(), plain.size());
    const size_t nAudioStart = plain.size() - 1000000; // well past every metadata block
    EXPECT_EQ(tagged.substr(nAudioStart), plain.substr(nAudioStart));
    EXPECT_EQ(TagLibFields(dir.File("tagged.flac")), (CFieldMap{{"artist", "Quarnel"}, {"title", "Padding"}}));
    EXPECT_EQ(RunShell("flac -s -t " + ShellQuote(dir.File("tagged.flac")), folder).nExitCode, 0);
}

TEST(QuarnelMetadata, TagsThatOutgrowThePaddingMoveTheAudioIntact)
{
    CTempFolder dir;
    const std::string folder = dir.Path().string();
    const std::string wave = MakeNoise(dir, "noise.wav", 20);
    const std::string cover = MakeFlacWithCover(dir, wave, 1500000);
    const CQuarnelRun run = RunQuarnel({"convert", "-q", "in.flac", "out.flac"}, folder);
    ASSERT_EQ(run.nExitCode, 0) << run.err;

    EXPECT_EQ(RunShell("flac -s -t " + ShellQuote(dir.File("out.flac")), folder).nExitCode, 0);
    const CSoundData written = ReadSoundFile(dir.File("out.flac"));
    const CSoundData source = ReadSoundFile(dir.File(wave));
    ASSERT_EQ(source.samples.size(), size_t{20 * 44100 * 2});
    EXPECT_TRUE(written.samples == source.samples);
    EXPECT_TRUE(FfmpegCover(dir.File("out.flac"), folder) == cover);
}

struct CSizeLimitCase {
    const char *pszName;
    int nSeconds; // of white noise
    size_t cbCover;
};

// The file-size limit lies halfway through the cover: the audio fits under it,
// the tags do not, and on the longer file the write fails while the audio moves.
TEST(QuarnelMetadata, TagsThatCannotBeWrittenFailTheConversionAndLeaveNothing)
{
    const CSizeLimitCase cases[] = {{"short file, 3 MB cover", 1, 3000000}, {"several MiB file", 20, 1500000}};
    for (const CSizeLimitCase &limit : cases) {
        CTempFolder dir;
        const std::string folder = dir.Path().string();
        const std::string wave = MakeNoise(dir, "noise.wav", limit.nSeconds);
        MakeFlacWithCover(dir, wave, limit.cbCover);
        ASSERT_EQ(RunQuarnel({"convert", "-q", "--no-tags", "in.flac", "bare.flac"}, folder).nExitCode, 0);
        const size_t cbLimit = std::filesystem::file_size(dir.File("bare.flac")) + limit.cbCover / 2;
        // The shell's ulimit -f counts 512-byte blocks.
        const CQuarnelRun run = RunShell("cd " + ShellQuote(folder) + " && ulimit -f " +
                                             std::to_string(cbLimit / 512) + " && " + ShellQuote(QUARNEL_EXE) +
                                             " convert -q in.flac out.flac",
                                         folder);
        EXPECT_EQ(run.nExitCode, 1) << limit.pszName;
        EXPECT_NE(run.err.find("out.flac: cannot write the tags into the file: File too large; nothing was written"),
                  std::string::npos)
            << limit.pszName << ": " << run.err;
        for (const auto &entry : std::filesystem::directory_iterator(dir.Path())) {
            const std::string name = entry.path().filename().string();
            EXPECT_TRUE(name.find("out.flac") == std::string::npos && name.find(".quarnel-") == std::string::npos)
                << limit.pszName << ": left behind: " << name;
        }
    }
}

} // namespace
