// The sync record: what `quarnel sync SRC DST` wrote, kept in DST/.quarnel/sync.db
// (SQLite, WAL journal), so that a later sync redoes only what changed. For each
// output it holds the source (below SRC), the output (below DST), the source's
// size, modification time and content hash (stable_hash.h) when it was read,
// the caller's settings fingerprint, whether the file was converted or copied,
// and the output's size and modification time as written.
//
// Every finished file is recorded in a transaction of its own, so a run that is
// stopped or killed loses only the files in flight. Before a file is made its
// output is reserved: a later run knows the file at that path as one a sync
// made (to replace or remove), and takes a complete output whose run was
// killed before recording it instead of making it again. One object may be
// used from several threads and several processes (shards) may share one
// record; Check runs many files in one read transaction.
#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "host/library/file_stamp.h"

struct sqlite3;
class CSqliteStatement;

enum class ESyncKind { Converted, Copied };

struct CSyncEntry {
    std::string source;      // below SRC, the record's key
    std::string output;      // below DST
    CFileStamp sourceStamp;  // when it was read
    std::string contentHash; // of the source's bytes then; empty when not known
    std::string settings;    // the caller's fingerprint of the settings the output was made with
    ESyncKind kind = ESyncKind::Converted;
    CFileStamp outputStamp; // as written
};

// A source the sync would make an output of.
struct CSyncCandidate {
    std::string source;   // below SRC
    std::string output;   // the output planned for it, below DST
    std::string settings; // fingerprint of the settings it would be made with
};

// Why a candidate must be made again, or that it need not.
enum class ESyncVerdict {
    UpToDate,
    NotRecorded,   // never synced
    OutputRenamed, // recorded under another output name (that old output is for the caller to remove)
    SettingsChanged,
    OutputMissing,
    OutputChanged, // its size or time differ from what was written
    SourceChanged, // its content differs, or it cannot be compared (gone, unreadable, no hash kept)
};

// "up to date", "the settings changed", ...
const char *SyncVerdictText(ESyncVerdict verdict);

// A file just made: what Record keeps.
struct CSyncFinished {
    std::string source;     // below SRC
    std::string output;     // below DST, complete on disk
    CFileStamp sourceStamp; // taken before the source was read to make the output
    std::string settings;
    ESyncKind kind = ESyncKind::Converted;
};

// An output a sync is making (or has made without recording it yet), or an
// old output it is about to remove.
struct CSyncReservation {
    std::string output;     // below DST, the key
    std::string source;     // below SRC
    CFileStamp sourceStamp; // taken before the source is read
    std::string settings;
    ESyncKind kind = ESyncKind::Converted;
    std::optional<CFileStamp> priorOutput; // what was at the output's path when it was reserved; none when nothing
};

class CSyncRecord {
public:
    // Opens DST/.quarnel/sync.db, creating the folder (mode 0700) and the
    // database when missing; none, with the reason in error, when that fails
    // or the file is damaged (the error says what to do). DST must exist.
    static std::unique_ptr<CSyncRecord> Open(const std::string &src, const std::string &dst, std::string &error);
    ~CSyncRecord();
    CSyncRecord(const CSyncRecord &) = delete;
    CSyncRecord &operator=(const CSyncRecord &) = delete;

    // The database file.
    const std::string &Path() const { return m_path; }

    // Each method returns an empty string on success, else the reason.
    std::string Lookup(const std::string &source, std::optional<CSyncEntry> &entry);
    // One verdict per candidate, read in one transaction. The source's content
    // is hashed only when its size or time differ from the record's; when the
    // content is the same, the record takes the new size and time. On FAT and
    // exFAT, which keep times to 2 s, an output time within 2 s of the one
    // written counts as unchanged.
    std::string Check(const std::vector<CSyncCandidate> &candidates, std::vector<ESyncVerdict> &verdicts);
    // Records a finished file (replacing its source's earlier record). The
    // source is hashed now; when it no longer has the stamp it had before it
    // was read, no hash is kept and the next Check makes it again.
    std::string Record(const CSyncFinished &finished);
    // The records whose source is no longer in SRC; an error when SRC itself
    // is not there (unmounted, mistyped), so that nothing is taken for gone.
    std::string ListSourceGone(std::vector<CSyncEntry> &gone);
    std::string Forget(const std::string &source);
    // Every record, by source.
    std::string List(std::vector<CSyncEntry> &entries);

    // Reserves an output (replacing an earlier reservation of it); Record and
    // Release end the reservation.
    std::string Reserve(const CSyncReservation &reservation);
    std::string Release(const std::string &output);
    std::string ListReserved(std::vector<CSyncReservation> &reservations);

private:
    CSyncRecord(std::string src, std::string dst, std::string path, sqlite3 *pDatabase);

    std::string Error(int nResult, const std::string &what) const;
    std::string Exec(const char *pszSql, const std::string &what);
    std::string OpenSchema();
    std::string SetUpSchema();
    // bEmpty: a new file; bReservations: it has the table of reservations.
    std::string CheckSchema(bool &bEmpty, bool &bReservations);
    // Steps to the next row: entry is that row, or none after the last; a path
    // in it that would leave SRC or DST is an error (a damaged or forged record).
    std::string NextEntry(CSqliteStatement &select, std::optional<CSyncEntry> &entry) const;
    // The new stamps of sources that are unchanged but for their size or time.
    using CRestamps = std::vector<std::pair<std::string, CFileStamp>>;
    std::string CheckLocked(const std::vector<CSyncCandidate> &candidates, std::vector<ESyncVerdict> &verdicts,
                            CRestamps &restamps);
    std::string Restamp(const CRestamps &restamps);
    int InsertRecord(CSqliteStatement &insert, const CSyncFinished &finished, const std::string &hash,
                     const CFileStamp &output);
    // restamp is set when the source is unchanged but for its size or time.
    ESyncVerdict Decide(const std::optional<CSyncEntry> &recorded, const CSyncCandidate &candidate,
                        std::optional<CFileStamp> &restamp) const;
    bool SameOutputStamp(const CFileStamp &now, const CFileStamp &written) const;
    std::string SourcePath(const std::string &source) const;
    std::string OutputPath(const std::string &output) const;

    std::string m_src;
    std::string m_dst;
    std::string m_path;
    sqlite3 *m_pDatabase;
    int64_t m_llOutputTimeSlackNs = 0; // FAT keeps times to 2 s
    std::mutex m_lock;
};
