// quarnel info: one block per file, or one JSON object per file.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <sstream>

#include "tests/support/temp_folder.h"
#include "metadata_files.h"
#include "quarnel_process.h"
#include "test_audio.h"

namespace {

TEST(QuarnelInfo, DescribesEachFileAsTextAndAsJson)
{
    CTempFolder dir;
    const std::string folder = dir.Path().string();
    ASSERT_TRUE(MakeTaggedInput(folder, "in.flac"));
    // 4800 frames at 96000 Hz last 50 ms. The file gets no tags and no picture, which makes it the
    // counterpart of in.flac in the checks below.
    WriteSoundFile(dir.File("m24.wav"), {96000, 1, SF_FORMAT_WAV | SF_FORMAT_PCM_24, MakeTone(96000, 1, 4800, 24), {}});

    CQuarnelRun run = RunQuarnel({"info", "in.flac", "m24.wav"}, folder);
    ASSERT_EQ(run.nExitCode, 0) << run.err;
    // One string spans several lines, so the order of the fields and the padding of the columns
    // are checked along with the values.
    EXPECT_NE(run.out.find("in.flac\n  container    flac\n  codec        flac\n  rate         44100 Hz\n"
                           "  channels     2\n  layout       FL FR\n  bits         16\n"
                           "  duration     0:01.000 (1000 ms)\n  frames       44100\n"),
              std::string::npos)
        << run.out;
    EXPECT_NE(run.out.find("  TITLE        " + FullFields().at("title") + "\n"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("  TRACKNUMBER  3/12\n"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("  DISCNUMBER   1/2\n"), std::string::npos) << run.out;
    // ffmpeg gives the picture it attaches the type "other".
    EXPECT_NE(run.out.find("  picture      other picture, image/png, "), std::string::npos) << run.out;
    // The leading line break shows that the block follows another one. "picture none" comes
    // straight after the frames, so an untagged file prints no tag lines between them.
    EXPECT_NE(run.out.find("\nm24.wav\n  container    wav\n  codec        pcm_s24\n  rate         96000 Hz\n"
                           "  channels     1\n  layout       mono\n  bits         24\n"
                           "  duration     0:00.050 (50 ms)\n  frames       4800\n  picture      none\n"),
              std::string::npos)
        << run.out;

    // The missing file stands in the middle to show that a failure does not end the run: m24.wav
    // is still described after it, and the exit code is 1 all the same.
    run = RunQuarnel({"info", "--json", "in.flac", "missing.wav", "m24.wav"}, folder);
    EXPECT_EQ(run.nExitCode, 1);
    EXPECT_EQ(run.err, "quarnel: missing.wav: no such file\n");
    std::istringstream lines(run.out);
    std::vector<nlohmann::json> objects;
    for (std::string line; std::getline(lines, line);) {
        // Each line has to be a complete JSON document, since parse throws on anything else and
        // that fails the test.
        objects.push_back(nlohmann::json::parse(line));
    }
    // Fatal, because the checks below index objects 0 to 2.
    ASSERT_EQ(objects.size(), 3u) << run.out;
    const nlohmann::json &flac = objects[0];
    EXPECT_EQ(flac["input"], "in.flac");
    EXPECT_EQ(flac["container"], "flac");
    EXPECT_EQ(flac["input_rate"], 44100);
    EXPECT_EQ(flac["input_channels"], 2);
    EXPECT_EQ(flac["bits"], 16);
    EXPECT_EQ(flac["duration_ms"], 1000);
    EXPECT_EQ(flac["frames"], 44100);
    EXPECT_EQ(flac["picture"], true);
    EXPECT_EQ(flac["picture_mime"], "image/png");
    EXPECT_EQ(flac["result"], "ok");
    for (const auto &[key, value] : FullFields()) {
        EXPECT_EQ(flac["tags"][key], value) << key;
    }
    EXPECT_EQ(objects[1]["result"], "failed");
    // The same words as on standard error, without the "quarnel: " prefix and the line break.
    EXPECT_EQ(objects[1]["error"], "missing.wav: no such file");
    EXPECT_EQ(objects[2]["picture"], false);
    // empty() is true for an empty object and for null, so this accepts both.
    EXPECT_TRUE(objects[2]["tags"].empty());

    // A wrong command line exits with 2, whereas an input that cannot be read exits with 1, as the
    // next run shows.
    run = RunQuarnel({"info"}, folder);
    EXPECT_EQ(run.nExitCode, 2);
    EXPECT_NE(run.err.find("info needs at least one FILE"), std::string::npos);
    // The name says WAVE and the content is plain text, so the extension alone must not make it
    // pass.
    RunShell("echo not audio > " + ShellQuote(dir.File("text.wav")), folder);
    run = RunQuarnel({"info", "text.wav"}, folder);
    EXPECT_EQ(run.nExitCode, 1);
    EXPECT_NE(run.err.find("quarnel: text.wav: cannot read it as audio: "), std::string::npos) << run.err;
}

TEST(QuarnelInfo, ReadsTheContainersLibsndfileDoesNot)
{
    CTempFolder dir;
    const std::string folder = dir.Path().string();
    ASSERT_TRUE(MakeTaggedInput(folder, "in.m4a"));
    const CQuarnelRun run = RunQuarnel({"info", "--json", "in.m4a"}, folder);
    ASSERT_EQ(run.nExitCode, 0) << run.err;
    const nlohmann::json info = nlohmann::json::parse(run.out);
    EXPECT_EQ(info["container"], "mp4");
    EXPECT_EQ(info["codec"], "aac");
    EXPECT_EQ(info["input_rate"], 44100);
    EXPECT_EQ(info["input_channels"], 2);
    // AAC is coded in blocks, usually of 1024 frames or about 23 ms at 44100 Hz, so the length may
    // be off by some padding; 50 ms allows about two blocks.
    EXPECT_NEAR(info["duration_ms"].get<double>(), 1000.0, 50.0);
    EXPECT_EQ(info["tags"]["albumartist"], FullFields().at("albumartist"));
    EXPECT_EQ(info["picture"], true);
}

} // namespace
