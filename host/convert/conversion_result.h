// What one conversion did, for the summary and the --json line.
#pragma once

#include <qrt/wintypes.h>

#include <optional>
#include <string>
#include <vector>

struct CConversionResult {
    std::string input;
    std::string output;
    DWORD dwFormatValue = 0;
    DWORD nInputRate = 0;
    DWORD nOutputRate = 0;
    DWORD nInputChannels = 0;
    DWORD nOutputChannels = 0;
    DWORD nBits = 0;
    ULONGLONG ullFrames = 0;         // output frames
    ULONGLONG ullSamplesWritten = 0; // frames x output channels
    ULONGLONG ullClippedSamples = 0; // samples the host clipped at full scale
    LONGLONG llDurationMs = 0;
    DWORD dwWriterStatus = 0;
    // Measured on what the output got (--replaygain, --loudness); nothing when not measured or silent.
    std::optional<double> loudnessLufs;
    std::optional<double> truePeakDbtp;
    std::optional<double> gainAppliedDb;
    std::optional<double> albumLoudnessLufs; // the album's files played together (--replaygain album)
    bool bSucceeded = false;
    bool bStopped = false;             // a stop signal ended it
    bool bKeptExisting = false;        // -n left the output that exists alone (skipped)
    bool bDryRun = false;              // planned only
    std::vector<std::string> warnings; // of the input (truncated, salvaged), without the file's name
    std::string skipReason;            // set when the file was left alone
    std::string error;                 // for the user, naming the file; empty on success
    // What sync did with the file: "converted", "copied", "skipped" or "deleted"; empty for convert.
    std::string action;
};

// "ok", "failed", "skipped", or "planned" for a dry run.
const char *ResultWord(const CConversionResult &result);
// The --json line of a result.
std::string ResultJson(const CConversionResult &result);
