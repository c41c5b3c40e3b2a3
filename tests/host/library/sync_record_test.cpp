/*
 * Follows a sync record through opening, recording, checking, listing and forgetting, and through
 * a killed run and damaged databases. Most tests write a source and its output in temporary
 * folders, record the pair with MakeAndRecord, change something on disk and compare the verdict
 * that Check gives. Open reports failure by a null pointer and an error argument, while the
 * record's other calls return an error text that is empty on success. Some tests go around the
 * record and use SQLite directly, to plant or alter a database or to see what another reader sees.
 */
#include "host/library/sync_record.h"

#include <fcntl.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <thread>

#include "tests/support/temp_folder.h"

namespace {

namespace fs = std::filesystem;

// The tests treat this as plain text to compare: a candidate with another text gets
// SettingsChanged.
constexpr const char *kSettings = "flac -l 5";

void WriteFile(const fs::path &path, const std::string &content)
{
    fs::create_directories(path.parent_path());
    // Replaces what the file held, and closes it at the end of the statement, so a stamp or time
    // set afterwards applies to the finished file.
    std::ofstream(path, std::ios::binary) << content;
}

// Reads in binary, so that a database can be compared byte for byte.
std::string ReadFile(const fs::path &path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Sets a file's modification time to a second of its own, so that a change
// never depends on the clock's resolution.
void SetTime(const fs::path &path, time_t seconds)
{
    // The first entry is the access time and the second the modification time; both get zero
    // nanoseconds, so the stamp is exact.
    const timespec times[2] = {{seconds, 0}, {seconds, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

// Gives each test its own source and output folders. The record is not opened in advance, because
// several tests first plant a file where it belongs or open it in a child process.
class SyncRecordTest : public testing::Test {
protected:
    fs::path Src() const { return m_folder.Path() / "src"; }
    fs::path Dst() const { return m_folder.Path() / "dst"; }
    // The database lives inside the output folder; tests that read, replace or damage it behind
    // the record's back rely on this path.
    fs::path DatabasePath() const { return Dst() / ".quarnel" / "sync.db"; }

    void SetUp() override
    {
        fs::create_directories(Src());
        // Open does not create a missing output folder but refuses it, so it must be there first.
        fs::create_directories(Dst());
    }

    // A failure here does not end the test, so callers assert the returned pointer before they use
    // it.
    std::unique_ptr<CSyncRecord> Open()
    {
        std::string error;
        std::unique_ptr<CSyncRecord> record = CSyncRecord::Open(Src().string(), Dst().string(), error);
        EXPECT_TRUE(record) << error;
        return record;
    }

    // A source and the output made of it, recorded as a sync does.
    static void MakeAndRecord(CSyncRecord &record, const fs::path &src, const fs::path &dst, const std::string &source)
    {
        // The folders are parameters and the method is static so that a test can use folders other
        // than the fixture's.
        WriteFile(src / source, "first version");
        // The time is set before the stamp is taken. Afterwards a test can change the source's
        // time by a known second and be sure that the stamps differ.
        SetTime(src / source, 1000000000);
        const std::optional<CFileStamp> stamp = StatFileStamp((src / source).string());
        ASSERT_TRUE(stamp);
        WriteFile(dst / (source + ".flac"), "output of " + source);
        // The output has to be written by now: its stamp is not passed in, yet it is part of the
        // entry that Lookup returns.
        EXPECT_EQ(record.Record({source, source + ".flac", *stamp, kSettings, ESyncKind::Converted}), "");
    }

    // Checks a single candidate. If Check fails and leaves no verdict, the error is reported and
    // NotRecorded stands in, so that front() is not called on an empty vector.
    ESyncVerdict Verdict(CSyncRecord &record, const CSyncCandidate &candidate)
    {
        std::vector<ESyncVerdict> verdicts;
        EXPECT_EQ(record.Check({candidate}, verdicts), "");
        return verdicts.empty() ? ESyncVerdict::NotRecorded : verdicts.front();
    }

    CTempFolder m_folder;
};

TEST_F(SyncRecordTest, ARecordedFileIsUpToDateAndKeepsWhatWasWritten)
{
    std::unique_ptr<CSyncRecord> record = Open();
    ASSERT_TRUE(record);
    EXPECT_EQ(record->Path(), DatabasePath().string());
    // The folder of the record is open to its owner alone, mode 0700, with nothing for group or
    // others.
    EXPECT_EQ(fs::status(Dst() / ".quarnel").permissions() & fs::perms::all, fs::perms::owner_all);
    const CSyncCandidate candidate{"Rock/a.wav", "Rock/a.wav.flac", kSettings};
    EXPECT_EQ(Verdict(*record, candidate), ESyncVerdict::NotRecorded);

    MakeAndRecord(*record, Src(), Dst(), "Rock/a.wav");
    EXPECT_EQ(Verdict(*record, candidate), ESyncVerdict::UpToDate);
    std::optional<CSyncEntry> entry;
    ASSERT_EQ(record->Lookup("Rock/a.wav", entry), "");
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->output, "Rock/a.wav.flac");
    // The stamp is the size and the time in nanoseconds: "first version" has 13 bytes, and
    // 1000000000 seconds times 1000000000 is 10^18, which needs a 64-bit type.
    EXPECT_EQ(entry->sourceStamp, (CFileStamp{13, 1000000000LL * 1000000000LL}));
    EXPECT_EQ(entry->contentHash, "ebda72725e7a859b"); // XXH3-64 of "first version", by the xxhsum tool
    EXPECT_EQ(entry->settings, kSettings);
    EXPECT_EQ(entry->kind, ESyncKind::Converted);
    EXPECT_EQ(entry->outputStamp, StatFileStamp((Dst() / "Rock/a.wav.flac").string()));

    // The journal is written ahead, and the database says so to any reader.
    EXPECT_TRUE(fs::exists(DatabasePath().string() + "-wal"));
    sqlite3 *pReader = nullptr;
    // A second, read-only connection while the record is still open: it sees the mode stored in
    // the file, not a setting of the record's own connection.
    ASSERT_EQ(sqlite3_open_v2(DatabasePath().c_str(), &pReader, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    sqlite3_stmt *pMode = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(pReader, "PRAGMA journal_mode", -1, &pMode, nullptr), SQLITE_OK);
    ASSERT_EQ(sqlite3_step(pMode), SQLITE_ROW);
    EXPECT_STREQ(reinterpret_cast<const char *>(sqlite3_column_text(pMode, 0)), "wal");
    // The text compared above belongs to the statement, so it is read before this call. The
    // statement must go before the connection, which sqlite3_close would otherwise refuse to
    // close.
    sqlite3_finalize(pMode);
    sqlite3_close(pReader);
}

TEST_F(SyncRecordTest, EachChangeIsAReasonToMakeTheFileAgain)
{
    struct Case {
        const char *pszChange;
        // Runs after the pair is recorded, and changes either the files or the candidate asked
        // about.
        std::function<void(const fs::path &src, const fs::path &dst, CSyncCandidate &candidate)> change;
        ESyncVerdict expected;
    };
    // Sources and outputs are judged differently. A touched source with the same content stays up
    // to date, because its hash is compared when the stamp differs; a touched output counts as
    // changed on its stamp alone. A removed source is reported as SourceChanged, with no verdict
    // of its own.
    const Case cases[] = {
        {"nothing", [](const fs::path &, const fs::path &, CSyncCandidate &) {}, ESyncVerdict::UpToDate},
        {"other settings", [](const fs::path &, const fs::path &, CSyncCandidate &c) { c.settings = "mp3 -V 2"; },
         ESyncVerdict::SettingsChanged},
        {"another output name", [](const fs::path &, const fs::path &, CSyncCandidate &c) { c.output = "b.flac"; },
         ESyncVerdict::OutputRenamed},
        {"output removed",
         [](const fs::path &, const fs::path &dst, CSyncCandidate &) { fs::remove(dst / "a.wav.flac"); },
         ESyncVerdict::OutputMissing},
        {"output rewritten",
         [](const fs::path &, const fs::path &dst, CSyncCandidate &) {
             // 14 bytes where "output of a.wav" has 15, so the stamp differs by size even if both
             // writes fall on the same clock tick.
             WriteFile(dst / "a.wav.flac", "edited by hand");
         },
         ESyncVerdict::OutputChanged},
        {"output touched",
         [](const fs::path &, const fs::path &dst, CSyncCandidate &) { SetTime(dst / "a.wav.flac", 5); },
         ESyncVerdict::OutputChanged},
        {"source edited, same size",
         [](const fs::path &src, const fs::path &, CSyncCandidate &) {
             // Also 13 bytes, like "first version", so the size gives nothing away and the new
             // time is what leads to the hash.
             WriteFile(src / "a.wav", "other version");
             SetTime(src / "a.wav", 1000000001);
         },
         ESyncVerdict::SourceChanged},
        {"source grown, same time",
         [](const fs::path &src, const fs::path &, CSyncCandidate &) {
             // The size goes from 13 to 21 bytes and the time is put back, so the size alone must
             // reveal the change.
             WriteFile(src / "a.wav", "first version, longer");
             SetTime(src / "a.wav", 1000000000);
         },
         ESyncVerdict::SourceChanged},
        {"source removed", [](const fs::path &src, const fs::path &, CSyncCandidate &) { fs::remove(src / "a.wav"); },
         ESyncVerdict::SourceChanged},
        {"source touched, same content",
         [](const fs::path &src, const fs::path &, CSyncCandidate &) { SetTime(src / "a.wav", 1000000002); },
         ESyncVerdict::UpToDate},
    };
    for (const Case &c : cases) {
        // Each case gets a new folder, as the changes would otherwise carry over into the next
        // one. The fixture's own folders are not used here.
        const CTempFolder folder;
        const fs::path src = folder.Path() / "src";
        const fs::path dst = folder.Path() / "dst";
        fs::create_directories(src);
        fs::create_directories(dst);
        std::string error;
        std::unique_ptr<CSyncRecord> record = CSyncRecord::Open(src.string(), dst.string(), error);
        ASSERT_TRUE(record) << error;
        MakeAndRecord(*record, src, dst, "a.wav");
        CSyncCandidate candidate{"a.wav", "a.wav.flac", kSettings};
        c.change(src, dst, candidate);
        EXPECT_EQ(Verdict(*record, candidate), c.expected) << c.pszChange;
    }
}

TEST_F(SyncRecordTest, ASourceTouchedButUnchangedIsHashedOnlyOnce)
{
    std::unique_ptr<CSyncRecord> record = Open();
    ASSERT_TRUE(record);
    MakeAndRecord(*record, Src(), Dst(), "a.wav");
    SetTime(Src() / "a.wav", 1000000002);
    const CSyncCandidate candidate{"a.wav", "a.wav.flac", kSettings};
    // This check also writes: it finds the stamp changed and the hash equal, then stores the new
    // stamp, which the lookup below reads back.
    EXPECT_EQ(Verdict(*record, candidate), ESyncVerdict::UpToDate);
    std::optional<CSyncEntry> entry;
    ASSERT_EQ(record->Lookup("a.wav", entry), "");
    ASSERT_TRUE(entry);
    // The record took the new time: the next check compares stamps only.
    EXPECT_EQ(entry->sourceStamp, StatFileStamp((Src() / "a.wav").string()));
    EXPECT_EQ(entry->contentHash, "ebda72725e7a859b");
}

TEST_F(SyncRecordTest, ASourceChangedWhileItWasReadIsMadeAgainNextTime)
{
    std::unique_ptr<CSyncRecord> record = Open();
    ASSERT_TRUE(record);
    WriteFile(Src() / "a.wav", "first version");
    // Taken before the source changes, as a sync takes it before reading. The later content is 29
    // bytes instead of 13, so the stamps differ without any help from the clock.
    const std::optional<CFileStamp> before = StatFileStamp((Src() / "a.wav").string());
    ASSERT_TRUE(before);
    WriteFile(Dst() / "a.flac", "output");
    WriteFile(Src() / "a.wav", "changed during the conversion");
    ASSERT_EQ(record->Record({"a.wav", "a.flac", *before, kSettings, ESyncKind::Converted}), "");
    // Nothing changed after Record, yet the file counts as changed: the stored stamp is the one
    // passed in, not one taken at recording. Otherwise an output made from the old content would
    // pass for current.
    EXPECT_EQ(Verdict(*record, {"a.wav", "a.flac", kSettings}), ESyncVerdict::SourceChanged);
}

TEST_F(SyncRecordTest, ManyFilesAreCheckedInOneCall)
{
    std::unique_ptr<CSyncRecord> record = Open();
    ASSERT_TRUE(record);
    std::vector<CSyncCandidate> candidates;
    for (int i = 0; i < 50; ++i) {
        const std::string source = "f" + std::to_string(i) + ".wav";
        // Recorded and unrecorded files alternate, so a verdict placed at a wrong neighbouring
        // index shows up.
        if (i % 2 == 0) {
            MakeAndRecord(*record, Src(), Dst(), source);
        }
        candidates.push_back({source, source + ".flac", kSettings});
    }
    std::vector<ESyncVerdict> verdicts;
    ASSERT_EQ(record->Check(candidates, verdicts), "");
    ASSERT_EQ(verdicts.size(), candidates.size());
    // Verdicts come back in the order of the candidates, one for each, and are matched by index.
    for (size_t i = 0; i < verdicts.size(); ++i) {
        EXPECT_EQ(verdicts[i], i % 2 == 0 ? ESyncVerdict::UpToDate : ESyncVerdict::NotRecorded) << i;
    }
}

TEST_F(SyncRecordTest, JobsOnSeveralThreadsRecordTheirFilesTogether)
{
    std::unique_ptr<CSyncRecord> record = Open();
    ASSERT_TRUE(record);
    constexpr int kThreads = 4;
    constexpr int kFilesEach = 20;
    std::vector<std::thread> jobs;
    for (int nJob = 0; nJob < kThreads; ++nJob) {
        // The job number is captured by value because the loop goes on changing it. The rest is
        // captured by reference, which holds since the threads are joined before the test ends.
        jobs.emplace_back([&, nJob] {
            for (int i = 0; i < kFilesEach; ++i) {
                // The threads share one record with no lock of their own, so the record has to
                // cope with concurrent calls. Each job has its own folder, so no two threads write
                // the same file.
                MakeAndRecord(*record, Src(), Dst(), "job" + std::to_string(nJob) + "/" + std::to_string(i) + ".wav");
            }
        });
    }
    for (std::thread &job : jobs) {
        // The jobs must be finished before the check, or files still to be recorded would count as
        // NotRecorded.
        job.join();
    }
    std::vector<CSyncCandidate> candidates;
    for (int nJob = 0; nJob < kThreads; ++nJob) {
        for (int i = 0; i < kFilesEach; ++i) {
            const std::string source = "job" + std::to_string(nJob) + "/" + std::to_string(i) + ".wav";
            candidates.push_back({source, source + ".flac", kSettings});
        }
    }
    std::vector<ESyncVerdict> verdicts;
    ASSERT_EQ(record->Check(candidates, verdicts), "");
    // Four jobs of twenty files give 80 verdicts, and a single lost record would make the vectors
    // differ.
    EXPECT_EQ(verdicts, std::vector<ESyncVerdict>(candidates.size(), ESyncVerdict::UpToDate));
}

TEST_F(SyncRecordTest, RecordsWhoseSourceIsGoneAreListedAndForgotten)
{
    std::unique_ptr<CSyncRecord> record = Open();
    ASSERT_TRUE(record);
    for (const char *pszSource : {"a.wav", "Gone/b.wav", "c.wav"}) {
        MakeAndRecord(*record, Src(), Dst(), pszSource);
    }
    // One source goes with its whole folder and the other by itself; both count as gone, while
    // "a.wav", still there, must not be listed.
    fs::remove_all(Src() / "Gone");
    fs::remove(Src() / "c.wav");
    std::vector<CSyncEntry> gone;
    ASSERT_EQ(record->ListSourceGone(gone), "");
    // Asserted, not just expected, because the lines below index into the vector.
    ASSERT_EQ(gone.size(), 2u);
    EXPECT_EQ(gone[0].source, "Gone/b.wav");
    EXPECT_EQ(gone[0].output, "Gone/b.wav.flac");
    EXPECT_EQ(gone[1].source, "c.wav");

    EXPECT_EQ(record->Forget("c.wav"), "");
    // The vector still holds two entries, so a size of 1 also shows that the call replaces them.
    ASSERT_EQ(record->ListSourceGone(gone), "");
    ASSERT_EQ(gone.size(), 1u);
    std::optional<CSyncEntry> entry;
    // An unknown source is not an error: the text is empty and so is the entry.
    ASSERT_EQ(record->Lookup("c.wav", entry), "");
    EXPECT_FALSE(entry);

    // A source folder that is not there (unmounted, mistyped) is not a library whose files all went.
    fs::rename(Src(), m_folder.Path() / "moved");
    EXPECT_EQ(record->ListSourceGone(gone),
              "the source folder '" + Src().string() + "' is not there: no file of it is taken for gone");
}

TEST_F(SyncRecordTest, ARecordSurvivesARunKilledBeforeItsNextFile)
{
    int signalPipe[2];
    ASSERT_EQ(pipe(signalPipe), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        std::string error;
        std::unique_ptr<CSyncRecord> record = CSyncRecord::Open(Src().string(), Dst().string(), error);
        if (record) {
            MakeAndRecord(*record, Src(), Dst(), "first.wav");
        }
        const char done = record ? 'y' : 'n';
        // The byte is sent after the file is recorded, so the parent cannot kill the child too
        // early. It also says whether the record could be opened.
        [[maybe_unused]] const ssize_t cbWritten = write(signalPipe[1], &done, 1);
        // The record stays open here and its destructor does not run, so what survives must have
        // been stored by Record itself.
        pause(); // killed here, before the second file
        _exit(0);
    }
    // With the parent's copy of the write end closed, the read below returns 0 if the child dies
    // early, instead of waiting forever.
    close(signalPipe[1]);
    char done = 0;
    ASSERT_EQ(read(signalPipe[0], &done, 1), 1);
    close(signalPipe[0]);
    // SIGKILL cannot be caught, so the child gets no chance to close the database.
    kill(child, SIGKILL);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    // Checked after the child is reaped, so that a failure here does not leave it waiting in
    // pause().
    ASSERT_EQ(done, 'y');
    // Makes sure the child ended by the signal and did not reach its own exit.
    ASSERT_TRUE(WIFSIGNALED(status));

    std::unique_ptr<CSyncRecord> record = Open();
    ASSERT_TRUE(record);
    EXPECT_EQ(Verdict(*record, {"first.wav", "first.wav.flac", kSettings}), ESyncVerdict::UpToDate);
    EXPECT_EQ(Verdict(*record, {"second.wav", "second.wav.flac", kSettings}), ESyncVerdict::NotRecorded);
}

TEST_F(SyncRecordTest, ADamagedOrForeignFileIsRefusedAndLeftAsItWas)
{
    struct Case {
        const char *pszWhat;
        std::function<void(const fs::path &database)> make;
        std::string expected;
    };
    // Returns a function that creates a database at the given path with these statements. The
    // pointer is captured by value and refers to a string literal, so it outlives this call.
    const auto MakeDatabase = [](const char *pszSql) {
        return [pszSql](const fs::path &database) {
            sqlite3 *pDatabase = nullptr;
            ASSERT_EQ(sqlite3_open(database.c_str(), &pDatabase), SQLITE_OK);
            ASSERT_EQ(sqlite3_exec(pDatabase, pszSql, nullptr, nullptr, nullptr), SQLITE_OK);
            sqlite3_close(pDatabase);
        };
    };
    const std::string path = DatabasePath().string();
    // Three ways for a file to be no usable record: it is not SQLite at all, it is SQLite with
    // foreign tables, or its schema version is 2 where this program knows 1. Each has its own
    // message, compared in full.
    const Case cases[] = {
        {"not a database", [](const fs::path &database) { WriteFile(database, std::string(8192, 'x')); },
         "the sync record " + path +
             " is damaged (file is not a database): move it away or delete it, then sync "
             "again; files it no longer knows are made anew"},
        {"another program's database", MakeDatabase("CREATE TABLE playlists (name TEXT)"),
         path + " is not a quarnel sync record: move it away, then sync again"},
        {"a later version",
         MakeDatabase("CREATE TABLE schema_version (version INTEGER); INSERT INTO schema_version "
                      "VALUES (2); CREATE TABLE synced_files (source BLOB)"),
         path + " is a sync record of version 2, which this quarnel (version 1) does not know: sync with the quarnel "
                "that wrote it, or move it away to start a new record"},
    };
    for (const Case &c : cases) {
        // Removes the whole folder and not just the database, so that journal files beside it do
        // not reach the next case.
        fs::remove_all(Dst() / ".quarnel");
        fs::create_directories(Dst() / ".quarnel");
        c.make(DatabasePath());
        const std::string before = ReadFile(DatabasePath());
        std::string error;
        EXPECT_FALSE(CSyncRecord::Open(Src().string(), Dst().string(), error)) << c.pszWhat;
        EXPECT_EQ(error, c.expected);
        // Compared inside EXPECT_TRUE so that a failure prints the short message and not two
        // binary files.
        EXPECT_TRUE(ReadFile(DatabasePath()) == before) << c.pszWhat << ": the file was changed";
    }
}

TEST_F(SyncRecordTest, DamageInsideTheFileIsReportedWhenItIsRead)
{
    {
        // The inner block closes the record before the file is damaged. When the last connection
        // closes, SQLite moves the journal's content into the main file, where the overwritten
        // pages are.
        std::unique_ptr<CSyncRecord> record = Open();
        ASSERT_TRUE(record);
        // With 300 entries and long names the tables spread over many pages, so the damage below
        // hits some that are in use.
        for (int i = 0; i < 300; ++i) {
            MakeAndRecord(*record, Src(), Dst(), "Some Artist/Some Album/" + std::to_string(i) + " Some Title.wav");
        }
    }
    // The pages after the first hold the records; the header stays intact.
    std::fstream file(DatabasePath(), std::ios::in | std::ios::out | std::ios::binary);
    // Skips the first 4096 bytes and overwrites the next 16384. Opening the stream for both input
    // and output keeps the rest of the file, where output alone would empty it.
    file.seekp(4096);
    file << std::string(4 * 4096, '\xff');
    file.close();

    std::string error;
    std::unique_ptr<CSyncRecord> record = CSyncRecord::Open(Src().string(), Dst().string(), error);
    // The damage may show up in Open or not until the entries are read; either way the same
    // message is expected.
    if (record) {
        std::vector<CSyncEntry> gone;
        error = record->ListSourceGone(gone);
    }
    // Just the start is compared, since the text in the parentheses depends on what is found
    // broken first.
    EXPECT_EQ(error.rfind("the sync record " + DatabasePath().string() + " is damaged (", 0), 0u) << error;
}

// A record on a shared or removable disk may have been written by anyone: a
// path in it that leaves SRC or DST would make the sync delete files elsewhere.
TEST_F(SyncRecordTest, ARecordNamingAPathOutsideItsFolderIsRefused)
{
    struct Case {
        const char *pszColumn;
        const char *pszPath;
    };
    // Paths that climb out directly, are absolute, or climb out after entering a folder:
    // "a/../../x.flac" goes into a, back, and one level above. An empty path is refused too, as it
    // names no file.
    const Case cases[] = {
        {"output", "../outside.flac"}, {"output", "/home/someone/music.flac"},
        {"output", "a/../../x.flac"},  {"output", ""},
        {"source", "../../x.wav"},
    };
    for (const Case &c : cases) {
        fs::remove_all(Dst() / ".quarnel");
        {
            std::unique_ptr<CSyncRecord> record = Open();
            ASSERT_TRUE(record);
            // One row is enough, and the UPDATE below, which has no WHERE, changes exactly that
            // one. The block closes the record before SQLite opens the file.
            MakeAndRecord(*record, Src(), Dst(), "a.wav");
        }
        sqlite3 *pDatabase = nullptr;
        ASSERT_EQ(sqlite3_open(DatabasePath().c_str(), &pDatabase), SQLITE_OK);
        const std::string sql = "UPDATE synced_files SET " + std::string(c.pszColumn) + " = '" + c.pszPath + "'";
        ASSERT_EQ(sqlite3_exec(pDatabase, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
        sqlite3_close(pDatabase);

        std::unique_ptr<CSyncRecord> record = Open();
        // Opening succeeds: the paths are judged when entries are read, not when the record is
        // opened.
        ASSERT_TRUE(record);
        const std::string expected =
            "the sync record " + DatabasePath().string() + " is damaged: it names '" + c.pszPath +
            "', which is not a file inside its folder; move it away or delete it, then sync again";
        // Starts with one entry, so that the check for emptiness shows the list is cleared on an
        // error too, and a caller cannot act on old entries.
        std::vector<CSyncEntry> gone = {CSyncEntry{}};
        EXPECT_EQ(record->ListSourceGone(gone), expected);
        EXPECT_TRUE(gone.empty());
        // With the source column changed, a query for "a.wav" no longer finds the row and so does
        // not meet the bad path. These two calls are therefore tried with a bad output alone.
        if (std::string(c.pszColumn) == "output") {
            std::optional<CSyncEntry> entry;
            EXPECT_EQ(record->Lookup("a.wav", entry), expected);
            EXPECT_FALSE(entry);
            std::vector<ESyncVerdict> verdicts;
            EXPECT_EQ(record->Check({{"a.wav", "a.wav.flac", kSettings}}, verdicts), expected);
        }
    }
}

TEST_F(SyncRecordTest, WhatIsInTheWayOfTheRecordIsNamed)
{
    std::string error;
    // A missing output folder is refused and not created, so a mistyped or unmounted one is
    // noticed.
    EXPECT_FALSE(CSyncRecord::Open(Src().string(), (m_folder.Path() / "missing").string(), error));
    EXPECT_EQ(error,
              "the output folder '" + (m_folder.Path() / "missing").string() + "' is not there: create it first");
    // A plain file takes the name that the record's folder needs; the message names it and leaves
    // moving it to the user.
    WriteFile(Dst() / ".quarnel", "a file");
    EXPECT_FALSE(CSyncRecord::Open(Src().string(), Dst().string(), error));
    EXPECT_EQ(error, "'" + (Dst() / ".quarnel").string() +
                         "' is in the way of the sync record: it must be a folder; move it away");
}

} // namespace
