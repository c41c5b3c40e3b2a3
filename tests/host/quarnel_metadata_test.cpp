// Metadata carried through quarnel: the tag options, the file identifier of a
// tagged .m4a file, and FLAC tags in and beyond the padding, read back with
// ffmpeg and TagLib. Every field and the cover arriving in each output format
// is in tests/formats.
#include <gtest/gtest.h>

#include <taglib/mp4file.h>

#include <filesystem>
#include <regex>

#include "tests/support/temp_folder.h"
#include "metadata_files.h"
#include "quarnel_process.h"
#include "test_audio.h"

namespace {

// Whether `quarnel formats` lists a format writing files of this extension.
bool FormatListed(const std::string &extension, const std::string &folder)
{
    // The blanks on both sides keep an extension from matching as part of a longer word. The exit
    // code is not looked at: if nothing is listed, the answer is false.
    const CQuarnelRun run = RunQuarnel({"formats"}, folder);
    return run.out.find(" " + extension + " ") != std::string::npos;
}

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
    // The second argument tells TagLib not to read the audio properties, as only the items are
    // needed.
    const TagLib::MP4::File file(path.c_str(), false);
    // An unreadable file and a missing item both give an empty string, which then fails the
    // caller's pattern.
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
    const char *pszFileId = "00112233445566778899AABBCCDDEEFF01234567";
    const CQuarnelRun run =
        RunQuarnel({"convert", "-q", "--tag", "title=Tagged", "--file-id", pszFileId, "in.wav", "out.m4a"}, folder);
    ASSERT_EQ(run.nExitCode, 0) << run.err;
    EXPECT_EQ(TagLibFields(dir.File("out.m4a")), (CFieldMap{{"title", "Tagged"}}));
    EXPECT_EQ(Mp4ItemText(dir.File("out.m4a"), "----:com.quarnel:QUARNEL_FILE_ID"), pszFileId);
}

// White noise, which FLAC hardly compresses: some 170 KiB of FLAC a second.
std::string MakeNoise(const CTempFolder &dir, const std::string &name, int nSeconds)
{
    // Raw audio of this kind takes 44100 * 2 * 2 = 176400 bytes a second. Since noise barely
    // shrinks, the seconds asked for set the size of the FLAC file, which the tests below rely on.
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
    // The content is random in spite of the .png name, so it is no real image. The picture
    // specification below therefore gives the MIME type and dimensions itself, which spares
    // metaflac from reading them out of the file; the leading 3 stands for front cover.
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
    ASSERT_EQ(
        RunQuarnel({"convert", "-q", "--tag", "title=Padding", "--tag", "artist=Quarnel", "long.wav", "tagged.flac"},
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
    // A cover of 1.5 MB is far too big for the padding, so the audio has to move to make room.
    const std::string cover = MakeFlacWithCover(dir, wave, 1500000);
    const CQuarnelRun run = RunQuarnel({"convert", "-q", "in.flac", "out.flac"}, folder);
    ASSERT_EQ(run.nExitCode, 0) << run.err;

    EXPECT_EQ(RunShell("flac -s -t " + ShellQuote(dir.File("out.flac")), folder).nExitCode, 0);
    const CSoundData written = ReadSoundFile(dir.File("out.flac"));
    const CSoundData source = ReadSoundFile(dir.File(wave));
    // 20 s of stereo are 1764000 samples. Checking the count first keeps two empty reads from
    // passing as equal.
    ASSERT_EQ(source.samples.size(), size_t{20 * 44100 * 2});
    EXPECT_TRUE(written.samples == source.samples);
    // Comparing inside EXPECT_TRUE keeps a mismatch from printing megabytes of binary data.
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
        const CQuarnelRun run = RunShell("cd " + ShellQuote(folder) + " && ulimit -f " + std::to_string(cbLimit / 512) +
                                             " && " + ShellQuote(QUARNEL_EXE) + " convert -q in.flac out.flac",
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
