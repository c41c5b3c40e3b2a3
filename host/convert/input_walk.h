// Finding the files of a plan: the inputs named, and the files below the
// folders among them, each with its path below its input root (where its
// output goes below the output folder). Links to folders are not followed, so
// no link can make the walk loop, and the output folder is never entered when
// it lies inside an input, so a run never takes its own earlier outputs.
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <vector>

struct CFoundFile {
    std::string input;      // the path to read
    std::string relative;   // below the input root, '/' between names
    std::string skipReason; // why it is left alone (a link to a folder, not audio); empty otherwise
};

// A folder by its device and inode, which no spelling of its path changes.
struct CFolderIdentity {
    dev_t device = 0;
    ino_t inode = 0;

    // None when there is no folder at path.
    static std::optional<CFolderIdentity> Of(const std::string &path);
    bool operator==(const CFolderIdentity &) const = default;
};

// Appends the files below folder (sorted by path), their relative paths
// starting with prefix + '/' when prefix is not empty. Links to folders and
// links that lead nowhere come with their skip reason; the excluded folder
// (the output folder) is left out with everything in it.
void WalkFolder(const std::string &folder, const std::string &prefix, const std::optional<CFolderIdentity> &excluded,
                std::vector<CFoundFile> &found);

// The name a folder input keeps below the output folder when several are
// given: its last name ("music" for music/, the current folder's name for ".").
std::string FolderInputName(const std::string &folder);

// Why a file found or named is skipped: "not an audio file" when it is plainly
// not audio (no audio extension, no reader reads it and its content claims
// nothing of the kind); empty for one that is or claims to be audio.
std::string SkipReasonOfFile(const std::string &path);
