// What `quarnel convert` was asked to do.
#pragma once

#include <qrt/wintypes.h>

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "host/options/opus_rate_control.h"
#include "host/options/input_copy_limit.h"

enum class EReplayGainMode { Track, Album };
enum class EAlbumBy { Folder, Tag };
// --rf64: whether a WAVE output that would pass 4 GiB is written as RF64.
enum class ERf64Mode { Auto, Never };

struct CTagArgument {
    std::string key;
    std::string value;
};

// --lossy-source: what sync does with a lossy source (MP3, Vorbis, Opus, AAC)
// that would be converted to a lossy format.
enum class ELossySource { Convert, Copy, Skip };

// What only `quarnel sync` takes.
struct CSyncOptions {
    bool bDeleteGone = false;           // --delete: remove the outputs and copies whose source is gone
    std::vector<std::string> copyGlobs; // --copy: other files copied beside the outputs ("*.jpg")
    bool bReencode = false;             // --reencode: convert a source already in the output format too
    ELossySource lossySource = ELossySource::Convert;
};

struct CConvertOptions {
    std::vector<std::string> inputs;
    std::string output;    // the one OUTPUT, or empty with -o
    std::string outputDir; // -o DIR, or empty

    std::optional<DWORD> formatValue; // -f; otherwise from the output's extension
    std::optional<DWORD> sampleRate;  // -r; otherwise the input's (or the next rate up the converter takes)
    std::optional<DWORD> channels;    // -c: exactly so many; otherwise the input's, where the format holds them
    std::optional<DWORD> maxChannels; // --max-channels: inputs with more are folded down
    std::optional<int> bits;          // -b; otherwise from the input
    std::optional<ERf64Mode> rf64;    // --rf64; Auto when not given

    std::optional<double> gainDb; // applied by the host, before the width is reduced
    std::optional<double> normDb; // --norm: the peak level wanted, dBFS
    bool bNoDither = false;       // round to nearest instead of dithering
    bool bMixFirst = false;       // --mix first: fewer channels keep the first ones instead of mixing

    // Loudness: measured while converting (--replaygain), or a target reached by gain (--loudness).
    std::optional<EReplayGainMode> replayGain; // --replaygain track|album
    EAlbumBy albumBy = EAlbumBy::Folder;       // --album-by: what makes the files of one album
    std::optional<double> loudnessLufs;        // --loudness: the integrated loudness wanted
    bool bLoudnessAlbum = false;               // --loudness-album: one gain for each album
    double truePeakDbtp = -1.0;                // --true-peak: the ceiling --loudness keeps under

    // Handed to the control interface as given.
    std::optional<DWORD> bitRate;
    std::optional<DWORD> level;
    std::optional<std::array<BYTE, 20>> fileId;
    std::optional<LONG> finishMode;
    std::optional<int> quality;     // MP3 VBR quality 0 (best) to 9; Ogg Vorbis -1 to 10 (best), as a level
    std::optional<int> compression; // FLAC compression level 0 to 8
    std::optional<EOpusRateControl> opusRateControl; // --vbr, --cvbr, --hard-cbr

    std::vector<CTagArgument> tags;
    bool bNoTags = false;
    std::optional<int> id3v2Version; // of MP3 tags and WAVE ID3v2 chunks: 3 or 4 (the default)

    bool bSalvage = false;                        // a damaged input is converted as far as it decodes, with a warning
    uint64_t maxInputSize = kDefaultMaxCopyBytes; // the most copied from a pipe or device that cannot seek

    unsigned jobs = 0; // 0: the number of cores
    bool bQuiet = false;
    bool bProgress = false;
    bool bJson = false;
    bool bOverwrite = false;
    bool bSkipExisting = false; // -n: leave outputs that exist alone
    bool bDryRun = false;       // print the plan, write nothing
    bool bVerbose = false;      // print the converter settings used
    bool bFsync = false;        // each output reaches the disk before it is moved into place

    // With -o DIR and for sync: how outputs are named, and which inputs are taken.
    std::string nameTemplate;       // --name: output paths from tags; empty: the input's own path
    bool bRenameCollisions = false; // --rename-collisions: a later input mapping to a taken name gets " (2)"
    bool bPortableNames = false;    // --portable-names (also when the output folder is on FAT or exFAT)
    uint32_t nShardIndex = 1;       // --shard K/N: the K-th part (from 1) ...
    uint32_t nShardCount = 1;       // ... of N
    std::string filesFrom;          // --files-from: a list of inputs ("-": standard input)
    bool bFilesFromNul = false;     // -0: the list is NUL-separated

    CSyncOptions sync;
};
