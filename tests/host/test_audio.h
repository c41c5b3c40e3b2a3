// Test helpers: audio files made and read with libsndfile.
#pragma once

#include <sndfile.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

struct CSoundData {
    int nRate = 0;
    int nChannels = 0;
    int nFormat = 0;                                  // libsndfile format word
    std::vector<int32_t> samples;                     // interleaved, full 32-bit scale
    std::vector<std::pair<int, std::string>> strings; // (SF_STR_*, text)
};

// A tone of nFrames frames; each channel a different pitch, at roughly half of full scale,
// quantised to nBits (16 or 24) so that it survives writing at that width unchanged.
std::vector<int32_t> MakeTone(int nRate, int nChannels, int64_t nFrames, int nBits);

// Writes the data with libsndfile; fails the test on error.
void WriteSoundFile(const std::string &path, const CSoundData &data);
// Reads a whole file with libsndfile as full-scale 32-bit samples; nRate 0 when it cannot be opened.
CSoundData ReadSoundFile(const std::string &path);
