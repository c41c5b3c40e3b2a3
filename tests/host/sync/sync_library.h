// A small music library for the sync tests, made with real encoders: two
// albums of tagged FLAC tracks with a cover, a booklet and notes, a
// compilation whose album artist holds a '/' and whose title holds '*' and '<',
// and a folder with an MP3 (ffmpeg, LAME) and an Opus file (opusenc).
#pragma once

#include <nlohmann/json.hpp>

#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <sys/types.h>

#include "tests/host/quarnel_process.h"

// The options of a sync of the library run in parts, before --shard, SRC and DST.
constexpr const char *kShardedSyncOptions = "sync --json -f opus --copy '*.jpg,*.pdf'";

using CTagFields = std::map<std::string, std::string>; // Vorbis comment name -> value

// A FLAC file of nFrames frames of a tone at 44100 Hz stereo, with the fields as Vorbis comments.
void WriteTaggedFlac(const std::filesystem::path &path, int64_t nFrames, const CTagFields &fields, int nPitch = 1);

class CSyncLibrary {
public:
    // Makes the library in folder/src (the audio of each track a little different).
    explicit CSyncLibrary(const std::filesystem::path &folder);

    std::filesystem::path Src() const { return m_folder / "src"; }
    std::filesystem::path Dst() const { return m_folder / "dst"; }
    std::string Folder() const { return m_folder.string(); }

    // The audio sources below SRC.
    static const std::vector<std::string> &AudioSources();
    // The inputs a first sync with kShardedSyncOptions reports: the audio and the files --copy names, as "src/...".
    static std::multiset<std::string> SyncedSources();

private:
    std::filesystem::path m_folder;
};

// What a file is on disk, to tell whether a run touched it.
struct CFileIdentity {
    ino_t inode = 0;
    int64_t llMtimeNs = 0;
    bool operator==(const CFileIdentity &) const = default;
};

// Every file below folder but the sync record's folder, by path below it.
std::map<std::string, CFileIdentity> FilesBelow(const std::filesystem::path &folder);

// The --json lines of a run.
std::vector<nlohmann::json> JsonLines(const std::string &out);
// The inputs of all --json lines.
std::multiset<std::string> InputsOf(const std::string &out);
// The inputs of the --json lines whose action is the one given ("converted", "copied", ...).
std::multiset<std::string> InputsWithAction(const std::string &out, const std::string &action);
