#include "host/library/sync_record.h"

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <thread>

#include "host/library/portable_name.h"
#include "host/library/sqlite_statement.h"
#include "host/library/stable_hash.h"

namespace {

namespace fs = std::filesystem;

constexpr int kSchemaVersion = 1;
constexpr int kBusyTimeoutMs = 5000;
constexpr int kBusyRetryMs = 10;
constexpr int64_t kFatTimeSlackNs = 2000000000;

// Made in one transaction; a second process creating it at the same time finds it made.
constexpr const char *kCreateSchema = R"(
BEGIN IMMEDIATE;
CREATE TABLE IF NOT EXISTS schema_version (version INTEGER NOT NULL);
INSERT INTO schema_version SELECT 1 WHERE NOT EXISTS (SELECT * FROM schema_version);
CREATE TABLE IF NOT EXISTS synced_files (
    source BLOB PRIMARY KEY NOT NULL,
    output BLOB NOT NULL,
    source_size INTEGER NOT NULL,
    source_mtime_ns INTEGER NOT NULL,
    source_xxh3 TEXT NOT NULL,
    settings TEXT NOT NULL,
    kind TEXT NOT NULL CHECK (kind IN ('converted', 'copied')),
    output_size INTEGER NOT NULL,
    output_mtime_ns INTEGER NOT NULL
) WITHOUT ROWID;
COMMIT;
)";

// Added to a record that lacks it (one made before reservations were kept).
constexpr const char *kCreateReservations = R"(
CREATE TABLE IF NOT EXISTS reserved_outputs (
    output BLOB PRIMARY KEY NOT NULL,
    source BLOB NOT NULL,
    source_size INTEGER NOT NULL,
    source_mtime_ns INTEGER NOT NULL,
    settings TEXT NOT NULL,
    kind TEXT NOT NULL CHECK (kind IN ('converted', 'copied')),
    prior_size INTEGER NOT NULL,
    prior_mtime_ns INTEGER NOT NULL
) WITHOUT ROWID;
)";
// prior_size -1: nothing was at the output's path.
constexpr const char *kReserve = "INSERT OR REPLACE INTO reserved_outputs VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8)";
constexpr const char *kRelease = "DELETE FROM reserved_outputs WHERE output = ?1";
constexpr const char *kSelectReserved = "SELECT * FROM reserved_outputs ORDER BY output";

// The columns in the order of the table: EntryOf reads them so.
constexpr const char *kSelectOne = "SELECT * FROM synced_files WHERE source = ?1";
constexpr const char *kSelectAll = "SELECT * FROM synced_files ORDER BY source";
constexpr const char *kInsert = "INSERT OR REPLACE INTO synced_files VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9)";
constexpr const char *kRestamp = "UPDATE synced_files SET source_size = ?2, source_mtime_ns = ?3 WHERE source = ?1";
constexpr const char *kDelete = "DELETE FROM synced_files WHERE source = ?1";

const char *KindText(ESyncKind kind) { return kind == ESyncKind::Copied ? "copied" : "converted"; }

CSyncEntry EntryOf(const CSqliteStatement &row)
{
    CSyncEntry entry;
    entry.source = row.ColumnBytes(0);
    entry.output = row.ColumnBytes(1);
    entry.sourceStamp = {row.ColumnInt64(2), row.ColumnInt64(3)};
    entry.contentHash = row.ColumnBytes(4);
    entry.settings = row.ColumnBytes(5);
    entry.kind = row.ColumnBytes(6) == "copied" ? ESyncKind::Copied : ESyncKind::Converted;
    entry.outputStamp = {row.ColumnInt64(7), row.ColumnInt64(8)};
    return entry;
}

CSyncReservation ReservationOf(const CSqliteStatement &row)
{
    CSyncReservation reservation;
    reservation.output = row.ColumnBytes(0);
    reservation.source = row.ColumnBytes(1);
    reservation.sourceStamp = {row.ColumnInt64(2), row.ColumnInt64(3)};
    reservation.settings = row.ColumnBytes(4);
    reservation.kind = row.ColumnBytes(5) == "copied" ? ESyncKind::Copied : ESyncKind::Converted;
    if (row.ColumnInt64(6) >= 0) {
        reservation.priorOutput = CFileStamp{row.ColumnInt64(6), row.ColumnInt64(7)};
    }
    return reservation;
}

bool IsDamage(int nResult)
{
    const int nPrimary = nResult & 0xff;
    return nPrimary == SQLITE_CORRUPT || nPrimary == SQLITE_NOTADB;
}

// DST/.quarnel, private to its owner; a link or a file there is refused.
std::string MakeRecordFolder(const std::string &dst, const std::string &folder)
{
    struct stat info {};
    if (stat(dst.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) {
        return "the output folder '" + dst + "' is not there: create it first";
    }
    if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
        return "cannot create the folder of the sync record '" + folder + "': " + std::strerror(errno);
    }
    if (lstat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) {
        return "'" + folder + "' is in the way of the sync record: it must be a folder; move it away";
    }
    return {};
}

// A path the record may join to SRC or DST: relative, and never climbing out.
bool IsPathInside(const std::string &path)
{
    const fs::path relative(path);
    return !path.empty() && relative.is_relative() &&
           std::none_of(relative.begin(), relative.end(), [](const fs::path &name) { return name == ".."; });
}

bool SourceIsThere(const std::string &path)
{
    struct stat info {};
    return stat(path.c_str(), &info) == 0 || (errno != ENOENT && errno != ENOTDIR);
}

} // namespace

const char *SyncVerdictText(ESyncVerdict verdict)
{
    switch (verdict) {
    case ESyncVerdict::UpToDate: return "up to date";
    case ESyncVerdict::NotRecorded: return "not synced before";
    case ESyncVerdict::OutputRenamed: return "its output has a new name";
    case ESyncVerdict::SettingsChanged: return "the settings changed";
    case ESyncVerdict::OutputMissing: return "its output is missing";
    case ESyncVerdict::OutputChanged: return "its output was changed since it was written";
    case ESyncVerdict::SourceChanged: return "the source changed";
    }
    return "";
}

CSyncRecord::CSyncRecord(std::string src, std::string dst, std::string path, sqlite3 *pDatabase)
    : m_src(std::move(src)), m_dst(std::move(dst)), m_path(std::move(path)), m_pDatabase(pDatabase)
{}

CSyncRecord::~CSyncRecord() { sqlite3_close_v2(m_pDatabase); }

std::unique_ptr<CSyncRecord> CSyncRecord::Open(const std::string &src, const std::string &dst, std::string &error)
{
    const std::string folder = (fs::path(dst) / ".quarnel").string();
    error = MakeRecordFolder(dst, folder);
    if (!error.empty()) {
        return nullptr;
    }
    sqlite3 *pDatabase = nullptr;
    const std::string path = folder + "/sync.db";
    const int nResult = sqlite3_open_v2(path.c_str(), &pDatabase,
                                        SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
    // The handle is closed by the record, also when opening failed.
    std::unique_ptr<CSyncRecord> record(new CSyncRecord(src, dst, path, pDatabase));
    error = nResult == SQLITE_OK ? record->OpenSchema() : record->Error(nResult, "open it");
    if (!error.empty()) {
        return nullptr;
    }
    record->m_llOutputTimeSlackNs = IsOnFatFileSystem(dst) ? kFatTimeSlackNs : 0;
    return record;
}

std::string CSyncRecord::Error(int nResult, const std::string &what) const
{
    const std::string detail = m_pDatabase != nullptr ? sqlite3_errmsg(m_pDatabase) : sqlite3_errstr(nResult);
    if (IsDamage(nResult)) {
        return "the sync record " + m_path + " is damaged (" + detail +
               "): move it away or delete it, then sync again; files it no longer knows are made anew";
    }
    return "cannot " + what + " (sync record " + m_path + "): " + detail;
}

std::string CSyncRecord::Exec(const char *pszSql, const std::string &what)
{
    const int nResult = sqlite3_exec(m_pDatabase, pszSql, nullptr, nullptr, nullptr);
    return nResult == SQLITE_OK ? std::string() : Error(nResult, what);
}

// Processes opening a new record at the same moment (the parts of a sharded
// sync) can find it locked in a way SQLite's busy handler does not wait for
// (one switches it to WAL while another reads its schema): that is tried
// again, for as long as the busy handler would wait.
std::string CSyncRecord::OpenSchema()
{
    sqlite3_extended_result_codes(m_pDatabase, 1);
    sqlite3_busy_timeout(m_pDatabase, kBusyTimeoutMs);
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::milliseconds(kBusyTimeoutMs);
    for (;;) {
        std::string error = SetUpSchema();
        const int nPrimary = sqlite3_extended_errcode(m_pDatabase) & 0xff;
        if (error.empty() || (nPrimary != SQLITE_BUSY && nPrimary != SQLITE_LOCKED) ||
            std::chrono::steady_clock::now() > giveUp) {
            return error;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(kBusyRetryMs));
    }
}

// The file is only read until it is known to be a record of ours (or empty),
// so that a foreign or damaged file is left exactly as it was.
std::string CSyncRecord::SetUpSchema()
{
    bool bEmpty = false;
    bool bReservations = false;
    if (std::string error = CheckSchema(bEmpty, bReservations); !error.empty()) {
        return error;
    }
    for (const char *pszSetting : {"PRAGMA journal_mode = WAL", "PRAGMA synchronous = NORMAL"}) {
        if (std::string error = Exec(pszSetting, "open it"); !error.empty()) {
            return error;
        }
    }
    if (bEmpty) {
        if (std::string error = Exec(kCreateSchema, "create it"); !error.empty()) {
            return error;
        }
    }
    return bReservations ? std::string() : Exec(kCreateReservations, "create it");
}

std::string CSyncRecord::CheckSchema(bool &bEmpty, bool &bReservations)
{
    CSqliteStatement tables(m_pDatabase, "SELECT count(*), count(name = 'schema_version' OR NULL), "
                                         "count(name = 'synced_files' OR NULL), "
                                         "count(name = 'reserved_outputs' OR NULL) "
                                         "FROM sqlite_master WHERE type = 'table'");
    int nResult = tables.PrepareResult() == SQLITE_OK ? tables.Step() : tables.PrepareResult();
    if (nResult != SQLITE_ROW) {
        return Error(nResult, "read it");
    }
    bEmpty = tables.ColumnInt64(0) == 0;
    bReservations = tables.ColumnInt64(3) != 0;
    if (bEmpty) {
        return {};
    }
    if (tables.ColumnInt64(1) == 0 || tables.ColumnInt64(2) == 0) {
        return m_path + " is not a quarnel sync record: move it away, then sync again";
    }
    CSqliteStatement version(m_pDatabase, "SELECT max(version) FROM schema_version");
    nResult = version.PrepareResult() == SQLITE_OK ? version.Step() : version.PrepareResult();
    if (nResult != SQLITE_ROW) {
        return Error(nResult, "read it");
    }
    if (const int64_t nVersion = version.ColumnInt64(0); nVersion != kSchemaVersion) {
        return m_path + " is a sync record of version " + std::to_string(nVersion) + ", which this quarnel (version " +
               std::to_string(kSchemaVersion) +
               ") does not know: sync with the quarnel that wrote it, or move it away to start a new record";
    }
    return {};
}

std::string CSyncRecord::SourcePath(const std::string &source) const { return (fs::path(m_src) / source).string(); }

std::string CSyncRecord::OutputPath(const std::string &output) const { return (fs::path(m_dst) / output).string(); }

std::string CSyncRecord::Lookup(const std::string &source, std::optional<CSyncEntry> &entry)
{
    std::lock_guard guard(m_lock);
    CSqliteStatement select(m_pDatabase, kSelectOne);
    if (select.PrepareResult() != SQLITE_OK) {
        return Error(select.PrepareResult(), "read it");
    }
    select.BindBytes(1, source);
    return NextEntry(select, entry);
}

std::string CSyncRecord::NextEntry(CSqliteStatement &select, std::optional<CSyncEntry> &entry) const
{
    entry.reset();
    const int nResult = select.Step();
    if (nResult != SQLITE_ROW) {
        return nResult == SQLITE_DONE ? std::string() : Error(nResult, "read it");
    }
    CSyncEntry row = EntryOf(select);
    for (const std::string *pPath : {&row.source, &row.output}) {
        if (!IsPathInside(*pPath)) {
            return "the sync record " + m_path + " is damaged: it names '" + *pPath +
                   "', which is not a file inside its folder; move it away or delete it, then sync again";
        }
    }
    entry = std::move(row);
    return {};
}

bool CSyncRecord::SameOutputStamp(const CFileStamp &now, const CFileStamp &written) const
{
    const int64_t llDifferenceNs = now.llMtimeNs - written.llMtimeNs;
    return now.llSize == written.llSize && llDifferenceNs <= m_llOutputTimeSlackNs &&
           -llDifferenceNs <= m_llOutputTimeSlackNs;
}

ESyncVerdict CSyncRecord::Decide(const std::optional<CSyncEntry> &recorded, const CSyncCandidate &candidate,
                                 std::optional<CFileStamp> &restamp) const
{
    if (!recorded) {
        return ESyncVerdict::NotRecorded;
    }
    if (recorded->output != candidate.output) {
        return ESyncVerdict::OutputRenamed;
    }
    if (recorded->settings != candidate.settings) {
        return ESyncVerdict::SettingsChanged;
    }
    const std::optional<CFileStamp> output = StatFileStamp(OutputPath(candidate.output));
    if (!output) {
        return ESyncVerdict::OutputMissing;
    }
    if (!SameOutputStamp(*output, recorded->outputStamp)) {
        return ESyncVerdict::OutputChanged;
    }
    const std::string sourcePath = SourcePath(candidate.source);
    const std::optional<CFileStamp> source = StatFileStamp(sourcePath);
    if (source && *source == recorded->sourceStamp) {
        return ESyncVerdict::UpToDate;
    }
    std::string ignored;
    if (!source || recorded->contentHash.empty() || HashFileContent(sourcePath, ignored) != recorded->contentHash) {
        return ESyncVerdict::SourceChanged;
    }
    restamp = source;
    return ESyncVerdict::UpToDate;
}

std::string CSyncRecord::CheckLocked(const std::vector<CSyncCandidate> &candidates, std::vector<ESyncVerdict> &verdicts,
                                     CRestamps &restamps)
{
    CSqliteStatement select(m_pDatabase, kSelectOne);
    if (select.PrepareResult() != SQLITE_OK) {
        return Error(select.PrepareResult(), "read it");
    }
    verdicts.clear();
    verdicts.reserve(candidates.size());
    for (const CSyncCandidate &candidate : candidates) {
        select.BindBytes(1, candidate.source);
        std::optional<CSyncEntry> recorded;
        if (std::string error = NextEntry(select, recorded); !error.empty()) {
            return error;
        }
        select.Reset();
        std::optional<CFileStamp> newStamp;
        verdicts.push_back(Decide(recorded, candidate, newStamp));
        if (newStamp) {
            restamps.emplace_back(candidate.source, *newStamp);
        }
    }
    return {};
}

// In a write transaction of its own, taken at once: a read transaction that
// later wrote could find that another process (a shard) wrote in between.
std::string CSyncRecord::Restamp(const CRestamps &restamps)
{
    if (restamps.empty()) {
        return {};
    }
    if (std::string error = Exec("BEGIN IMMEDIATE", "update it"); !error.empty()) {
        return error;
    }
    CSqliteStatement restamp(m_pDatabase, kRestamp);
    int nResult = restamp.PrepareResult();
    for (size_t i = 0; i < restamps.size() && nResult == SQLITE_OK; ++i) {
        restamp.BindBytes(1, restamps[i].first);
        restamp.BindInt64(2, restamps[i].second.llSize);
        restamp.BindInt64(3, restamps[i].second.llMtimeNs);
        nResult = restamp.Step() == SQLITE_DONE ? SQLITE_OK : sqlite3_errcode(m_pDatabase);
        restamp.Reset();
    }
    const std::string error = nResult == SQLITE_OK ? std::string() : Error(nResult, "update it");
    const std::string end = Exec(error.empty() ? "COMMIT" : "ROLLBACK", "update it");
    return error.empty() ? end : error;
}

std::string CSyncRecord::Check(const std::vector<CSyncCandidate> &candidates, std::vector<ESyncVerdict> &verdicts)
{
    std::lock_guard guard(m_lock);
    if (std::string error = Exec("BEGIN", "read it"); !error.empty()) {
        return error;
    }
    CRestamps restamps;
    const std::string error = CheckLocked(candidates, verdicts, restamps);
    const std::string end = Exec(error.empty() ? "COMMIT" : "ROLLBACK", "read it");
    if (!error.empty() || !end.empty()) {
        return error.empty() ? end : error;
    }
    return Restamp(restamps);
}

std::string CSyncRecord::Record(const CSyncFinished &finished)
{
    const std::string sourcePath = SourcePath(finished.source);
    std::string ignored;
    std::string hash = HashFileContent(sourcePath, ignored);
    if (StatFileStamp(sourcePath) != finished.sourceStamp) {
        hash.clear();
    }
    const std::optional<CFileStamp> output = StatFileStamp(OutputPath(finished.output));
    if (!output) {
        return "cannot record '" + finished.source + "' (sync record " + m_path + "): its output '" +
               OutputPath(finished.output) + "' is not there";
    }
    std::lock_guard guard(m_lock);
    const std::string what = "record '" + finished.source + "'";
    if (std::string error = Exec("BEGIN IMMEDIATE", what); !error.empty()) {
        return error;
    }
    CSqliteStatement insert(m_pDatabase, kInsert);
    CSqliteStatement release(m_pDatabase, kRelease);
    int nResult = insert.PrepareResult() != SQLITE_OK ? insert.PrepareResult() : release.PrepareResult();
    if (nResult == SQLITE_OK) {
        nResult = InsertRecord(insert, finished, hash, *output);
    }
    if (nResult == SQLITE_OK) {
        release.BindBytes(1, finished.output);
        nResult = release.Step() == SQLITE_DONE ? SQLITE_OK : sqlite3_extended_errcode(m_pDatabase);
    }
    const std::string error = nResult == SQLITE_OK ? std::string() : Error(nResult, what);
    const std::string end = Exec(error.empty() ? "COMMIT" : "ROLLBACK", what);
    return error.empty() ? end : error;
}

int CSyncRecord::InsertRecord(CSqliteStatement &insert, const CSyncFinished &finished, const std::string &hash,
                              const CFileStamp &output)
{
    insert.BindBytes(1, finished.source);
    insert.BindBytes(2, finished.output);
    insert.BindInt64(3, finished.sourceStamp.llSize);
    insert.BindInt64(4, finished.sourceStamp.llMtimeNs);
    insert.BindText(5, hash);
    insert.BindText(6, finished.settings);
    insert.BindText(7, KindText(finished.kind));
    insert.BindInt64(8, output.llSize);
    insert.BindInt64(9, output.llMtimeNs);
    return insert.Step() == SQLITE_DONE ? SQLITE_OK : sqlite3_extended_errcode(m_pDatabase);
}

std::string CSyncRecord::ListSourceGone(std::vector<CSyncEntry> &gone)
{
    struct stat info {};
    if (stat(m_src.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) {
        return "the source folder '" + m_src + "' is not there: no file of it is taken for gone";
    }
    std::lock_guard guard(m_lock);
    CSqliteStatement select(m_pDatabase, kSelectAll);
    if (select.PrepareResult() != SQLITE_OK) {
        return Error(select.PrepareResult(), "read it");
    }
    gone.clear();
    std::optional<CSyncEntry> entry;
    std::string error;
    while ((error = NextEntry(select, entry)).empty() && entry) {
        if (!SourceIsThere(SourcePath(entry->source))) {
            gone.push_back(std::move(*entry));
        }
    }
    return error;
}

std::string CSyncRecord::Forget(const std::string &source)
{
    std::lock_guard guard(m_lock);
    CSqliteStatement remove(m_pDatabase, kDelete);
    int nResult = remove.PrepareResult();
    if (nResult == SQLITE_OK) {
        remove.BindBytes(1, source);
        nResult = remove.Step();
    }
    return nResult == SQLITE_DONE ? std::string() : Error(nResult, "forget '" + source + "'");
}

std::string CSyncRecord::List(std::vector<CSyncEntry> &entries)
{
    std::lock_guard guard(m_lock);
    CSqliteStatement select(m_pDatabase, kSelectAll);
    if (select.PrepareResult() != SQLITE_OK) {
        return Error(select.PrepareResult(), "read it");
    }
    entries.clear();
    std::optional<CSyncEntry> entry;
    std::string error;
    while ((error = NextEntry(select, entry)).empty() && entry) {
        entries.push_back(std::move(*entry));
    }
    return error;
}

std::string CSyncRecord::Reserve(const CSyncReservation &reservation)
{
    std::lock_guard guard(m_lock);
    CSqliteStatement reserve(m_pDatabase, kReserve);
    int nResult = reserve.PrepareResult();
    if (nResult == SQLITE_OK) {
        reserve.BindBytes(1, reservation.output);
        reserve.BindBytes(2, reservation.source);
        reserve.BindInt64(3, reservation.sourceStamp.llSize);
        reserve.BindInt64(4, reservation.sourceStamp.llMtimeNs);
        reserve.BindText(5, reservation.settings);
        reserve.BindText(6, KindText(reservation.kind));
        reserve.BindInt64(7, reservation.priorOutput ? reservation.priorOutput->llSize : -1);
        reserve.BindInt64(8, reservation.priorOutput ? reservation.priorOutput->llMtimeNs : 0);
        nResult = reserve.Step();
    }
    return nResult == SQLITE_DONE ? std::string() : Error(nResult, "reserve '" + reservation.output + "'");
}

std::string CSyncRecord::Release(const std::string &output)
{
    std::lock_guard guard(m_lock);
    CSqliteStatement release(m_pDatabase, kRelease);
    int nResult = release.PrepareResult();
    if (nResult == SQLITE_OK) {
        release.BindBytes(1, output);
        nResult = release.Step();
    }
    return nResult == SQLITE_DONE ? std::string() : Error(nResult, "release '" + output + "'");
}

std::string CSyncRecord::ListReserved(std::vector<CSyncReservation> &reservations)
{
    std::lock_guard guard(m_lock);
    CSqliteStatement select(m_pDatabase, kSelectReserved);
    if (select.PrepareResult() != SQLITE_OK) {
        return Error(select.PrepareResult(), "read it");
    }
    reservations.clear();
    int nResult = SQLITE_OK;
    while ((nResult = select.Step()) == SQLITE_ROW) {
        CSyncReservation reservation = ReservationOf(select);
        if (!IsPathInside(reservation.output) || !IsPathInside(reservation.source)) {
            return "the sync record " + m_path + " is damaged: it names '" + reservation.output + "' or '" +
                   reservation.source +
                   "', which are not files inside their folders; move it away or delete it, "
                   "then sync again";
        }
        reservations.push_back(std::move(reservation));
    }
    return nResult == SQLITE_DONE ? std::string() : Error(nResult, "read it");
}
