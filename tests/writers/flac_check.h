// Independent checks of a FLAC file: the command-line tools (flac, metaflac,
// md5sum) read what the writer produced.
#pragma once

#include <qrt/wintypes.h>

#include <cstdint>
#include <string>
#include <vector>

// One metadata block as metaflac lists it.
struct FlacBlockEntry {
    std::string type; // "STREAMINFO", "PADDING", ...
    uint32_t cbLength = 0;
};

struct FlacStreamInfo {
    uint64_t nTotalSamples = 0; // per channel
    uint32_t nSampleRate = 0;
    uint32_t nChannels = 0;
    uint32_t nBits = 0;
    std::string md5; // 32 lower-case hexadecimal digits
};

// Runs a shell command; returns its exit status and stores what it printed on stdout.
int RunCommand(const std::string &command, std::string *pOutput = nullptr);
std::string QuoteForShell(const std::string &text);

// `flac -t`: the file decodes and its MD5 signature (when set) matches the audio.
bool FlacTestPasses(const std::string &path);
FlacStreamInfo ReadStreamInfo(const std::string &path);
std::vector<FlacBlockEntry> ListMetadataBlocks(const std::string &path);
// MD5 of raw bytes, as md5sum prints it.
std::string Md5OfBytes(const std::vector<BYTE> &bytes, const std::string &scratchPath);

// Test PCM whose first frames hold the extreme values of the width, so that
// the sign of the widest negative sample is checked, then varied samples.
std::vector<BYTE> PcmWithExtremes(UINT nFrames, UINT nChannels, UINT nBits, UINT nSeed = 1);

// Open file descriptors of this process.
int CountOpenDescriptors();
