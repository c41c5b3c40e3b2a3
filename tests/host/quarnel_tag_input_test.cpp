// Reading the input's tags: damaged ID3v2 frames read as what can be read,
// inputs are only ever read (never opened for writing), and a FIFO or a pipe
// on standard input brings its tags along from the copy the input was read into.
//
// The fixtures are short MP3s whose ID3v2.4 tag holds a title and one damaged
// frame: TRCK or TPOS with the text encoding byte and no text, or an APIC frame
// flagged as encrypted (which TagLib keeps as an unknown frame).
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <sys/inotify.h>
#include <unistd.h>

#include <filesystem>
#include <sstream>

#include "tests/support/temp_folder.h"
#include "metadata_files.h"
#include "quarnel_process.h"

namespace {

namespace fs = std::filesystem;

const char *const kDamagedFixtures[] = {"trck_no_text.mp3", "tpos_no_text.mp3", "apic_encrypted.mp3"};
constexpr const char *kFixtureTitle = "Crash fixture";

std::vector<nlohmann::json> JsonLines(const std::string &out)
{
    std::vector<nlohmann::json> objects;
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);) {
        objects.push_back(nlohmann::json::parse(line));
    }
    return objects;
}

// The output holds every field (read with TagLib) and the cover (extracted with ffmpeg).
void ExpectEveryFieldAndTheCover(const std::string &path, const std::string &folder, const std::string &cover)
{
    EXPECT_EQ(TagLibFields(path), FullFields()) << path;
    EXPECT_EQ(FfmpegCover(path, folder), cover) << path;
}

TEST(QuarnelTagInput, DamagedId3v2FramesStopNeitherABatchNorInfo)
{
    CTempFolder dir;
    const std::string folder = dir.Path().string();
    fs::create_directory(dir.Path() / "in");
    ASSERT_TRUE(MakeTaggedInput(folder + "/in", "good.flac"));
    for (const char *pszFixture : kDamagedFixtures) {
        fs::copy_file(fs::path(QUARNEL_FIXTURES) / pszFixture, dir.Path() / "in" / pszFixture);
    }

    const CQuarnelRun convert = RunQuarnel({"convert", "-q", "-f", "flac", "-o", "out", "in"}, folder);
    ASSERT_EQ(convert.nExitCode, 0) << convert.err;
    EXPECT_EQ(TagLibFields(dir.File("out/good.flac")), FullFields());
    for (const char *pszFixture : kDamagedFixtures) {
        const std::string output = (dir.Path() / "out" / fs::path(pszFixture).replace_extension(".flac")).string();
        EXPECT_EQ(TagLibFields(output), (CFieldMap{{"title", kFixtureTitle}})) << pszFixture;
    }

    std::vector<std::string> args = {"info", "--json"};
    for (const char *pszFixture : kDamagedFixtures) {
        args.push_back(std::string("in/") + pszFixture);
    }
    const CQuarnelRun info = RunQuarnel(args, folder);
    ASSERT_EQ(info.nExitCode, 0) << info.err;
    for (const nlohmann::json &object : JsonLines(info.out)) {
        EXPECT_EQ(object["result"], "ok") << object;
        EXPECT_EQ(object["tags"], nlohmann::json({{"title", kFixtureTitle}})) << object;
        EXPECT_EQ(object["picture"], false) << object;
    }
}

// A file opened for writing reports IN_CLOSE_WRITE when it is closed, written or not.
TEST(QuarnelTagInput, InputsAreNeverOpenedForWriting)
{
    CTempFolder dir;
    const std::string folder = dir.Path().string();
    ASSERT_TRUE(MakeTaggedInput(folder, "in.mp3"));
    ASSERT_TRUE(MakeTaggedInput(folder, "in.m4a"));
    const int fdNotify = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(fdNotify, 0);
    for (const char *pszInput : {"in.mp3", "in.m4a"}) {
        ASSERT_GE(inotify_add_watch(fdNotify, dir.File(pszInput).c_str(), IN_CLOSE_WRITE | IN_MODIFY), 0);
        const CQuarnelRun convert = RunQuarnel({"convert", "-q", "-y", pszInput, "out.flac"}, folder);
        EXPECT_EQ(convert.nExitCode, 0) << pszInput << ": " << convert.err;
        EXPECT_EQ(TagLibFields(dir.File("out.flac")), FullFields()) << pszInput;
        const CQuarnelRun info = RunQuarnel({"info", pszInput}, folder);
        EXPECT_EQ(info.nExitCode, 0) << pszInput << ": " << info.err;
    }
    char abEvents[4096];
    EXPECT_LT(read(fdNotify, abEvents, sizeof abEvents), 0) << "an input was opened for writing";
    close(fdNotify);
}

// The tag reader reads the copy quarnel made of the stream; reopening the FIFO
// by its name would wait for a writer that never comes.
TEST(QuarnelTagInput, TagsComeThroughANamedFifoAndStandardInput)
{
    CTempFolder dir;
    const std::string folder = dir.Path().string();
    ASSERT_TRUE(MakeTaggedInput(folder, "in.flac"));
    const std::string cover = FfmpegCover(dir.File("in.flac"), folder);
    ASSERT_FALSE(cover.empty());
    const std::string inFolder = "cd " + ShellQuote(folder) + " && ";
    const std::string quarnel = "timeout 120 " + ShellQuote(QUARNEL_EXE);

    const CQuarnelRun fifo = RunShell(inFolder + "mkfifo pipe.flac && { cat in.flac > pipe.flac & } && " + quarnel +
                                          " convert -q pipe.flac fifo.flac",
                                      folder);
    ASSERT_EQ(fifo.nExitCode, 0) << fifo.err;
    ExpectEveryFieldAndTheCover(dir.File("fifo.flac"), folder, cover);

    const CQuarnelRun pipe = RunShell(inFolder + "cat in.flac | " + quarnel + " convert -q - stdin.flac", folder);
    ASSERT_EQ(pipe.nExitCode, 0) << pipe.err;
    ExpectEveryFieldAndTheCover(dir.File("stdin.flac"), folder, cover);

    const CQuarnelRun info =
        RunShell(inFolder + "{ cat in.flac > pipe.flac & } && " + quarnel + " info --json pipe.flac", folder);
    ASSERT_EQ(info.nExitCode, 0) << info.err;
    const nlohmann::json object = nlohmann::json::parse(info.out);
    EXPECT_EQ(object["tags"]["title"], FullFields().at("title"));
    EXPECT_EQ(object["picture"], true);
}

} // namespace
