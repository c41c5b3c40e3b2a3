// One library shared by several runs: --shard K/N parts as processes running
// at once and through GNU parallel (the union is every source, no source in
// two parts), and a sync killed outright (SIGKILL) that the next run finishes
// with nothing done twice and nothing half-written ever visible.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "sync_library.h"
#include "tests/host/metadata_files.h"
#include "tests/host/test_audio.h"
#include "tests/support/temp_folder.h"

// POSIX leaves the declaration of environ to the program; StartSync passes it on to the child.
extern char **environ;

namespace {

namespace fs = std::filesystem;

// The GNU parallel test writes its part numbers out as 1 2 3 4, so a change here has to be made
// there too.
constexpr int kParts = 4;

// Runs an unsharded sync over what the parts made. It finds nothing to do only if the work of each
// part was recorded where a later run sees it, and if these options amount to the same settings as
// the parts used, since changed settings redo outputs.
void ExpectInStep(const CSyncLibrary &library)
{
    const CQuarnelRun again =
        RunQuarnel({"sync", "-f", "opus", "--copy", "*.jpg,*.pdf", "src", "dst"}, library.Folder());
    EXPECT_EQ(again.nExitCode, 0) << again.err;
    EXPECT_NE(again.err.find("10 up to date, nothing to do"), std::string::npos) << again.err;
}

TEST(QuarnelShards, PartsRunningAtOnceTakeEverySourceOnce)
{
    CTempFolder folder;
    const CSyncLibrary library(folder.Path());
    std::string commandLine = "cd " + ShellQuote(library.Folder());
    for (int k = 1; k <= kParts; ++k) {
        // The braces let a background command stand inside the && chain, which goes on at once to
        // start the next part. Each part writes its JSON to a file of its own, so that lines of
        // different parts cannot mix.
        commandLine += " && { " + ShellQuote(QUARNEL_EXE) + " " + kShardedSyncOptions + " --shard " +
                       std::to_string(k) + "/" + std::to_string(kParts) + " src dst >part" + std::to_string(k) +
                       ".bJson 2>>parts.err & }";
    }
    // A plain wait returns 0 whatever the parts returned; a part that failed shows up as missing
    // inputs in the next check, which prints parts.err.
    const CQuarnelRun run = RunShell(commandLine + " && wait && cat part*.bJson", library.Folder());
    ASSERT_EQ(run.nExitCode, 0) << run.err;
    EXPECT_EQ(InputsOf(run.out), CSyncLibrary::SyncedSources())
        << run.out << ReadFileBytes(library.Folder() + "/parts.err");
    ExpectInStep(library);
}

TEST(QuarnelShards, GnuParallelRunsThePartsAsOneReport)
{
    CTempFolder folder;
    const CSyncLibrary library(folder.Path());
    // parallel puts 1 to 4 in place of {} and prints the output of each job in one piece, so the
    // JSON lines stay whole. Its exit code is non-zero when a job fails.
    const CQuarnelRun run =
        RunShell("cd " + ShellQuote(library.Folder()) + " && parallel --will-cite -j " + std::to_string(kParts) + " " +
                     ShellQuote(QUARNEL_EXE) + " " + kShardedSyncOptions + " --shard {}/" + std::to_string(kParts) +
                     " src dst ::: 1 2 3 4",
                 library.Folder());
    ASSERT_EQ(run.nExitCode, 0) << run.err;
    EXPECT_EQ(InputsOf(run.out), CSyncLibrary::SyncedSources()) << run.out;
    ExpectInStep(library);
}

// A sync of 40 ten-second tracks to Opus, one at a time.
class QuarnelKilledSync : public testing::Test {
protected:
    static constexpr int kTracks = 40;
    static constexpr int64_t kFrames = 441000;

    void SetUp() override
    {
        for (int i = 0; i < kTracks; ++i) {
            WriteTaggedFlac(Src() / ("track" + std::to_string(i) + ".flac"), kFrames, {}, 1 + i % 5);
        }
        // Set in the test's own environment, from which StartSync hands it to the child.
        setenv("QUARNEL_REGISTRY", (m_folder.Path() / ".registry").c_str(), 1);
    }

    fs::path Src() const { return m_folder.Path() / "src"; }
    fs::path Dst() const { return m_folder.Path() / "dst"; }

    // Started on its own, so that the test can kill it.
    pid_t StartSync() const
    {
        // argv holds pointers into these strings, so they need names that live until posix_spawn
        // has returned.
        const std::string src = Src().string();
        const std::string dst = Dst().string();
        const char *const argv[] = {QUARNEL_EXE, "sync", "-q",        "-j",        "1",
                                    "-f",        "opus", src.c_str(), dst.c_str(), nullptr};
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
        pid_t pid = -1;
        // posix_spawn returns an error number instead of setting errno; 0 means the child was
        // started.
        EXPECT_EQ(posix_spawn(&pid, QUARNEL_EXE, &actions, nullptr, const_cast<char *const *>(argv), environ), 0);
        posix_spawn_file_actions_destroy(&actions);
        return pid;
    }

    // The outputs a user sees (not the hidden files being written).
    std::map<std::string, CFileIdentity> VisibleOutputs() const
    {
        std::map<std::string, CFileIdentity> visible;
        for (const auto &[path, identity] : FilesBelow(Dst())) {
            if (!fs::path(path).filename().string().starts_with(".")) {
                visible[path] = identity;
            }
        }
        return visible;
    }

    static bool IsComplete(const fs::path &output)
    {
        // The samples are interleaved stereo, so half their number is the frame count. At least
        // 9.9 of the 10 seconds must be there: at 48000 Hz, 475200 frames. A rate of 0 is ruled
        // out first, as it would make that limit 0 and let an empty file pass.
        const CSoundData data = ReadSoundFile(output.string());
        return data.nRate > 0 && data.samples.size() / 2 >= static_cast<size_t>(data.nRate) * 99 / 10;
    }

    CTempFolder m_folder;
};

TEST_F(QuarnelKilledSync, TheNextRunFinishesTheRestAndDoesNothingTwice)
{
    const pid_t pid = StartSync();
    ASSERT_GT(pid, 0);
    // Wait (for the condition, not a time) until a few outputs are there, then kill.
    for (int i = 0; i < 6000 && VisibleOutputs().size() < 3; ++i) {
        // 6000 rounds of 10 ms end the wait after about a minute if the outputs never come.
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    kill(pid, SIGKILL);
    int status = 0;
    // Once waitpid returns the process is gone, so no output can appear between the listing below
    // and the second run.
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the sync ended before it was killed";

    const std::map<std::string, CFileIdentity> before = VisibleOutputs();
    // With all 40 tracks done before the kill, the next run would have nothing left to prove.
    ASSERT_LT(before.size(), static_cast<size_t>(kTracks));
    for (const auto &[output, identity] : before) {
        EXPECT_TRUE(IsComplete(Dst() / output)) << output << " is half-written";
    }

    // The relative names matter: the JSON lines then say src/track7.flac, the form in which the
    // loop below looks inputs up.
    const CQuarnelRun resumed = RunQuarnel({"sync", "--json", "-f", "opus", "src", "dst"}, m_folder.Path().string());
    ASSERT_EQ(resumed.nExitCode, 0) << resumed.err;
    const std::multiset<std::string> converted = InputsWithAction(resumed.out, "converted");
    // If 3 outputs were there at the kill, exactly 37 sources are left to convert.
    EXPECT_EQ(converted.size(), kTracks - before.size()) << resumed.out;
    const std::map<std::string, CFileIdentity> after = VisibleOutputs();
    EXPECT_EQ(after.size(), static_cast<size_t>(kTracks));
    for (const auto &[output, identity] : before) {
        EXPECT_EQ(after.at(output), identity) << output << " was made again";
        EXPECT_EQ(converted.count("src/" + fs::path(output).replace_extension(".flac").string()), 0u) << output;
    }
    for (const auto &[output, identity] : after) {
        EXPECT_TRUE(IsComplete(Dst() / output)) << output;
    }
    // FilesBelow also lists hidden files, which VisibleOutputs leaves out, so a count of 40 means
    // that the file being written at the kill is gone too.
    EXPECT_EQ(FilesBelow(Dst()).size(), static_cast<size_t>(kTracks)) << "a temporary file is left";
}

} // namespace
