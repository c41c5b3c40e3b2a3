// The sync record shared: processes (the parts of a sharded sync) opening a
// new record at the same moment, and the reservations that let a later run
// tell the files a sync made from those it did not.
#include "host/library/sync_record.h"

#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "tests/support/temp_folder.h"

namespace {

namespace fs = std::filesystem;

constexpr int kProcesses = 8;
// Whether the processes really collide depends on timing, so the race is run several times, each
// round on a new folder without a record.
constexpr int kRounds = 10;

void WriteFile(const fs::path &path, const std::string &content)
{
    fs::create_directories(path.parent_path());
    // The temporary stream is closed at the end of the statement, so the content is written before
    // a caller takes the file's stamp.
    std::ofstream(path, std::ios::binary) << content;
}

// In a child: waits for the start, opens the record and records one file; the exit code says how it went.
[[noreturn]] void OpenAndRecord(const fs::path &src, const fs::path &dst, int nChild, int startFd)
{
    char start = 0;
    // Blocks until the parent writes; a result other than 1 means the parent went away without
    // giving the start.
    const bool bStarted = read(startFd, &start, 1) == 1;
    std::string error;
    std::unique_ptr<CSyncRecord> record = CSyncRecord::Open(src.string(), dst.string(), error);
    const std::string source = std::to_string(nChild) + ".wav";
    const std::optional<CFileStamp> stamp = StatFileStamp((src / source).string());
    // Record returns an error text, empty on success; the checks before it keep a failed open or a
    // missing source from being dereferenced.
    const bool bRecorded =
        record && stamp && record->Record({source, source + ".flac", *stamp, "s", ESyncKind::Converted}).empty();
    if (!record) {
        std::fprintf(stderr, "%s\n", error.c_str());
    }
    // Leaves without running the exit handlers and stream buffers inherited from the test process,
    // which belong to the parent.
    _exit(bStarted && bRecorded ? 0 : 1);
}

TEST(SyncRecordShared, ProcessesOpeningANewRecordAtOnceAllGetIt)
{
    for (int round = 0; round < kRounds; ++round) {
        CTempFolder folder;
        const fs::path src = folder.Path() / "src";
        const fs::path dst = folder.Path() / "dst";
        for (int i = 0; i < kProcesses; ++i) {
            WriteFile(src / (std::to_string(i) + ".wav"), "source " + std::to_string(i));
            // The outputs are in place beforehand because Record is given no stamp for them, just
            // their names.
            WriteFile(dst / (std::to_string(i) + ".wav.flac"), "output " + std::to_string(i));
        }
        int startPipe[2];
        ASSERT_EQ(pipe(startPipe), 0);
        std::vector<pid_t> children;
        for (int i = 0; i < kProcesses; ++i) {
            const pid_t child = fork();
            ASSERT_GE(child, 0);
            if (child == 0) {
                // Without this the child would itself hold the write end open, and its read could
                // not see the end of the pipe if the parent died.
                close(startPipe[1]);
                OpenAndRecord(src, dst, i, startPipe[0]);
            }
            children.push_back(child);
        }
        close(startPipe[0]);
        // One byte for each child: they share one pipe, and each takes a single byte from it. A
        // single write releases them together.
        const std::string starts(kProcesses, 'g');
        ASSERT_EQ(write(startPipe[1], starts.data(), starts.size()), static_cast<ssize_t>(starts.size()));
        close(startPipe[1]);
        for (const pid_t child : children) {
            int status = 0;
            ASSERT_EQ(waitpid(child, &status, 0), child);
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "round " << round;
        }
        std::string error;
        std::unique_ptr<CSyncRecord> record = CSyncRecord::Open(src.string(), dst.string(), error);
        ASSERT_TRUE(record) << error;
        std::vector<CSyncEntry> entries;
        EXPECT_EQ(record->List(entries), "");
        // Eight entries show that no child's record was lost to another child that was creating
        // the database.
        EXPECT_EQ(entries.size(), static_cast<size_t>(kProcesses));
    }
}

TEST(SyncRecordShared, AReservationLastsUntilItsFileIsRecordedOrReleased)
{
    CTempFolder folder;
    const fs::path src = folder.Path() / "src";
    const fs::path dst = folder.Path() / "dst";
    WriteFile(src / "a.wav", "a");
    WriteFile(dst / "a.flac", "old output");
    std::string error;
    std::unique_ptr<CSyncRecord> record = CSyncRecord::Open(src.string(), dst.string(), error);
    ASSERT_TRUE(record) << error;
    const CFileStamp source = *StatFileStamp((src / "a.wav").string());
    // The stamp of the output being replaced is kept in the reservation, so that a later run can
    // tell the old file from a new one. The second reservation has no earlier file and passes
    // nullopt.
    const std::optional<CFileStamp> prior = StatFileStamp((dst / "a.flac").string());
    EXPECT_EQ(record->Reserve({"a.flac", "a.wav", source, "s", ESyncKind::Converted, prior}), "");
    EXPECT_EQ(record->Reserve({"old/a.flac", "a.wav", source, "s", ESyncKind::Copied, std::nullopt}), "");

    // Opened while the first record is still open, so what it lists must have come through the
    // database and not from the first object's memory.
    std::unique_ptr<CSyncRecord> later = CSyncRecord::Open(src.string(), dst.string(), error);
    ASSERT_TRUE(later) << error;
    std::vector<CSyncReservation> reserved;
    EXPECT_EQ(later->ListReserved(reserved), "");
    ASSERT_EQ(reserved.size(), 2u);
    EXPECT_EQ(reserved[0].output, "a.flac");
    EXPECT_EQ(reserved[0].sourceStamp, source);
    EXPECT_EQ(reserved[0].priorOutput, prior);
    EXPECT_EQ(reserved[1].output, "old/a.flac");
    EXPECT_EQ(reserved[1].kind, ESyncKind::Copied);
    EXPECT_EQ(reserved[1].priorOutput, std::nullopt);

    WriteFile(dst / "a.flac", "new output");
    // Recording the output ends its reservation without a Release; the other one, whose file was
    // not made, is released by name.
    EXPECT_EQ(record->Record({"a.wav", "a.flac", source, "s", ESyncKind::Converted}), "");
    EXPECT_EQ(record->Release("old/a.flac"), "");
    // The vector still holds the two earlier reservations, so this also shows that the call
    // replaces its contents.
    EXPECT_EQ(later->ListReserved(reserved), "");
    EXPECT_TRUE(reserved.empty());
}

} // namespace
