// The host's tag writer and reader on files of the containers whose writers
// have no tag step, made by ffmpeg without tags and read back with ffprobe,
// ffmpeg and TagLib.
#include "tests/support/temp_folder.h"
#include "host/tags/tag_file_writer.h"

#include <gtest/gtest.h>

#include "host/tags/tag_reader.h"
#include "metadata_files.h"
#include "quarnel_process.h"
#include "test_audio.h"

namespace {

CTagSet FullTagSet(const std::string &coverPath)
{
    CTagSet tags;
    for (const auto &[key, value] : FullFields()) {
        tags.Set(key, value);
    }
    const std::string cover = ReadFileBytes(coverPath);
    tags.picture = CTagPicture{"image/png", std::vector<unsigned char>(cover.begin(), cover.end())};
    return tags;
}

TEST(TagFileWriter, WritesEveryFieldAndTheCoverIntoEachContainer)
{
    const char *const encoders[][2] = {
        {"out.flac", "flac"}, {"out.ogg", "libvorbis"}, {"out.opus", "libopus"}, {"out.m4a", "aac"}};
    for (const auto &[pszName, pszCodec] : encoders) {
        CTempFolder dir;
        const std::string folder = dir.Path().string();
        const std::string tone = MakeTone(folder, "tone.wav");
        const std::string path = dir.File(pszName);
        ASSERT_EQ(RunShell("ffmpeg -v error -i " + ShellQuote(tone) + " -map_metadata -1 -c:a " + pszCodec + " " +
                               ShellQuote(path),
                           folder)
                      .nExitCode,
                  0)
            << pszName;
        const CTagSet tags = FullTagSet(MakeCover(folder));
        std::string error;
        ASSERT_EQ(WriteFileTags(path, tags, error), ETagWrite::Written) << pszName << ": " << error;

        EXPECT_EQ(FfprobeFields(path, folder), FullFields()) << pszName;
        EXPECT_EQ(TagLibFields(path), FullFields()) << pszName;
        EXPECT_EQ(FfmpegCover(path, folder), ReadFileBytes(dir.File("cover.png"))) << pszName;
        CTagSet read;
        CInputFile input;
        ASSERT_TRUE(input.Open(path)) << pszName;
        ASSERT_TRUE(ReadInputTags(input, path, read)) << pszName;
        EXPECT_EQ(read.texts, tags.texts) << pszName;
        ASSERT_TRUE(read.picture.has_value()) << pszName;
        EXPECT_EQ(read.picture->mime, "image/png") << pszName;
        EXPECT_EQ(read.picture->data, tags.picture->data) << pszName;
        EXPECT_EQ(RunShell("ffmpeg -v error -i " + ShellQuote(path) + " -f null -", folder).out, "") << pszName;
    }
}

TEST(TagFileWriter, LeavesContainersWithATagStepOrWithoutTagsAlone)
{
    CTempFolder dir;
    const std::string folder = dir.Path().string();
    const std::string wave = MakeTone(folder, "tone.wav");
    RunShell("ffmpeg -v error -i " + ShellQuote(wave) + " -c:a aac -f adts " + ShellQuote(dir.File("raw.aac")), folder);
    CTagSet tags;
    tags.Set("title", "x");
    for (const std::string &path : {wave, dir.File("raw.aac")}) {
        const std::string before = ReadFileBytes(path);
        std::string error;
        EXPECT_EQ(WriteFileTags(path, tags, error), ETagWrite::NotThisContainer) << path;
        EXPECT_EQ(ReadFileBytes(path), before) << path;
    }
}

} // namespace
