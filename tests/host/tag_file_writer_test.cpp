// The host's tag writer and reader on files made by ffmpeg without tags and
// read back with ffprobe, ffmpeg and TagLib.
#include "tests/support/temp_folder.h"
#include "host/tags/tag_file_writer.h"

#include <gtest/gtest.h>

#include "host/tags/tag_keys.h"
#include "host/tags/tag_reader.h"
#include "metadata_files.h"
#include "quarnel_process.h"
#include "test_audio.h"

namespace {

// Builds the writer's input from FullFields(), the same list the readers' results are later
// compared with, so input and expectation cannot drift apart. Each field gets exactly one value.
CTagSet FullTagSet(const std::string &coverPath)
{
    CTagSet tags;
    for (const auto &[key, value] : FullFields()) {
        tags.Set(FieldNameOfKey(key), {value});
    }
    const std::string cover = ReadFileBytes(coverPath);
    // Picture type 3 is the front cover in both ID3v2 and FLAC numbering; the empty string is the
    // picture's description.
    tags.pictures.push_back(CTagPicture{3, "image/png", "", std::vector<unsigned char>(cover.begin(), cover.end())});
    return tags;
}

TEST(TagFileWriter, WritesEveryFieldAndTheCoverIntoEachContainer)
{
    const char *const encoders[][2] = {{"out.flac", "flac"}, {"out.ogg", "libvorbis"},  {"out.opus", "libopus"},
                                       {"out.m4a", "aac"},   {"out.mp3", "libmp3lame"}, {"out.wav", "pcm_s16le"}};
    for (const auto &[pszName, pszCodec] : encoders) {
        CTempFolder dir;
        const std::string folder = dir.Path().string();
        const std::string tone = MakeTone(folder, "tone.wav");
        const std::string path = dir.File(pszName);
        // With -map_metadata -1 and bitexact, ffmpeg neither copies tags nor adds its muxer's own,
        // so the fields read back below must come from WriteFileTags. A failure here ends the
        // whole test, not just this container's turn.
        ASSERT_EQ(RunShell("ffmpeg -v error -i " + ShellQuote(tone) + " -map_metadata -1 -fflags +bitexact -c:a " +
                               pszCodec + " " + ShellQuote(path),
                           folder)
                      .nExitCode,
                  0)
            << pszName;
        const CTagSet tags = FullTagSet(MakeCover(folder));
        std::string error;
        std::vector<std::string> leftOut;
        ASSERT_EQ(WriteFileTags(path, tags, {}, error, leftOut), ETagWrite::Written) << pszName << ": " << error;
        // gtest evaluates the streamed message only when the expectation fails, so front() is not
        // reached while the list is empty.
        EXPECT_TRUE(leftOut.empty()) << pszName << ": " << leftOut.front();

        // ffprobe and TagLib read the file before the host's own reader does, so an error shared
        // by the host's writer and reader cannot hide itself.
        EXPECT_EQ(FfprobeFields(path, folder), FullFields()) << pszName;
        EXPECT_EQ(TagLibFields(path), FullFields()) << pszName;
        EXPECT_EQ(FfmpegCover(path, folder), ReadFileBytes(dir.File("cover.png"))) << pszName;
        CTagSet read;
        CInputFile input;
        ASSERT_TRUE(input.Open(path)) << pszName;
        ASSERT_TRUE(ReadInputTags(input, path, read)) << pszName;
        EXPECT_EQ(read.fields, tags.fields) << pszName;
        ASSERT_EQ(read.pictures.size(), 1u) << pszName;
        EXPECT_EQ(read.pictures[0].mime, "image/png") << pszName;
        EXPECT_EQ(read.pictures[0].data, tags.pictures[0].data) << pszName;
        EXPECT_EQ(RunShell("ffmpeg -v error -i " + ShellQuote(path) + " -f null -", folder).out, "") << pszName;
    }
}

// A WAVE file whose RIFF INFO (the converter's tag step) holds every field
// gets no ID3v2 chunk; an ADTS stream holds no tags.
TEST(TagFileWriter, LeavesAWaveFileItsInfoHoldsAndAnAdtsStreamAlone)
{
    CTempFolder dir;
    const std::string folder = dir.Path().string();
    const std::string wave = MakeTone(folder, "tone.wav");
    // Naming the adts muxer gives a bare stream of AAC frames rather than AAC inside an MP4
    // container.
    RunShell("ffmpeg -v error -i " + ShellQuote(wave) + " -c:a aac -f adts " + ShellQuote(dir.File("raw.aac")), folder);
    CTagSet tags;
    tags.Set("TITLE", {"x"});
    const struct {
        std::string path;
        ETagWrite result;
    } cases[] = {{wave, ETagWrite::Written}, {dir.File("raw.aac"), ETagWrite::NotThisContainer}};
    for (const auto &[path, result] : cases) {
        // The bytes are kept from before the call because the result alone does not tell whether
        // the file was touched: the wave must report Written and still be identical, the ADTS file
        // must be refused and be identical too.
        const std::string before = ReadFileBytes(path);
        std::string error;
        std::vector<std::string> leftOut;
        EXPECT_EQ(WriteFileTags(path, tags, {}, error, leftOut), result) << path;
        EXPECT_EQ(ReadFileBytes(path), before) << path;
    }
}

} // namespace
