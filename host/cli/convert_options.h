// What `quarnel convert` was asked to do.
#pragma once

#include <qrt/wintypes.h>

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "host/input/input_file.h"

struct CTagArgument {
    std::string key;
    std::string value;
};

struct CConvertOptions {
    std::vector<std::string> inputs;
    std::string output;    // the one OUTPUT, or empty with -o
    std::string outputDir; // -o DIR, or empty

    std::optional<DWORD> formatValue; // -f; otherwise from the output's extension
    std::optional<DWORD> sampleRate;  // -r; otherwise the input's (or the next rate up the converter takes)
    std::optional<DWORD> channels;    // -c; otherwise the input's
    std::optional<int> bits;          // -b; otherwise from the input

    std::optional<double> gainDb;     // applied by the host, before the width is reduced
    std::optional<double> normDb;     // --norm: the peak level wanted, dBFS
    bool noDither = false;            // round to nearest instead of dithering
    bool mixFirst = false;            // --mix first: fewer channels keep the first ones instead of mixing

    // Handed to the control interface as given.
    std::optional<DWORD> bitRate;
    std::optional<DWORD> level;
    std::optional<std::array<BYTE, 20>> fileId;
    std::optional<LONG> finishMode;
    std::optional<int> quality; // MP3 VBR quality 0 (best) to 9; Ogg Vorbis -1 to 10 (best), as a level

    std::vector<CTagArgument> tags;
    bool noTags = false;

    bool salvage = false; // a damaged input is converted as far as it decodes, with a warning
    uint64_t maxInputSize = kDefaultMaxCopyBytes; // the most copied from a pipe or device that cannot seek

    unsigned jobs = 0; // 0: the number of cores
    bool quiet = false;
    bool progress = false;
    bool json = false;
    bool overwrite = false;
    bool skipExisting = false; // -n: leave outputs that exist alone
    bool dryRun = false;       // print the plan, write nothing
    bool verbose = false;      // print the converter settings used
    bool fsync = false;        // each output reaches the disk before it is moved into place
};
