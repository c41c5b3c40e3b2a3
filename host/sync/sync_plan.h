// Plans a sync of SRC into DST: finds the sources (the audio files, and the
// files --copy names), gives each its output below DST (its path, or --name,
// portable when asked or on FAT), settles what a killed run left (a complete
// output it made but did not record is taken; anything else it reserved is
// removed), asks the sync record which outputs are up to date, and lists what
// this run (its part, with --shard) has to make, and with --delete what to
// remove. The names of every part's sources are made alike in each part, so
// that collisions, and which files are another source's output, come out the
// same in every part.
#pragma once

#include <qrt/wintypes.h>

#include <string>
#include <vector>

#include "host/library/sync_record.h"
#include "host/options/convert_options.h"
#include "host/sync/source_kind.h"

enum class ESyncAction {
    Convert,   // converted; copied as it is when it turns out to be in the output format already
    CopyLossy, // --lossy-source copy: a lossy source copied as it is, under its own extension
    CopyOther, // --copy: a file other than audio, copied as it is
    SkipLossy, // --lossy-source skip
};

struct CSyncItem {
    std::string source; // below SRC
    std::string output; // below DST; empty for SkipLossy
    ESyncAction eAction = ESyncAction::Convert;
    DWORD dwFormatValue = 0; // of the output, for Convert
    CSourceKind kind;
    CFileStamp sourceStamp; // before anything of this run read it
    std::string settings;
    ESyncVerdict verdict = ESyncVerdict::NotRecorded;
    std::string oldOutput; // its earlier output under another name, removed once this one is made; empty: none
    std::string error;     // why it cannot be made (a collision, a file in the way); empty when it can
};

struct CSyncRemoval {
    CSyncEntry entry;
    bool bKeepFile = false; // its output is now another source's: only the record goes
};

struct CSyncPlan {
    std::string src;
    std::string dst;
    std::vector<CSyncItem> items;       // the sources of this part that are not up to date
    std::vector<CSyncRemoval> removals; // --delete: the records of this part whose source is gone
    size_t nUpToDate = 0;
    std::string usageError; // nothing runs when set
    std::string error;      // the record could not be read or settled: nothing runs
};

// The usage error for SRC, DST and -f, empty when none: SRC not a folder, DST
// a file or SRC itself, a format value without a name.
std::string SyncFolderError(const CConvertOptions &options);

// pRecord: the record, none when there is none yet (a dry run before the
// first sync). bSettle: settle what a killed run left (not in a dry run).
CSyncPlan MakeSyncPlan(const CConvertOptions &options, CSyncRecord *pRecord, bool bSettle);

// Removes the folders from DST/output's folder up towards DST that are empty (never DST itself).
void RemoveEmptyFolders(const std::string &dst, const std::string &output);
