// PCM test data: generated streams, their sample values, and files read back
// with libsndfile as an independent reader.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <qrt/wintypes.h>

// Interleaved little-endian PCM of nFrames frames: every sample differs from
// its neighbours and the values sweep most of the width's range.
std::vector<BYTE> MakePcm(UINT nFrames, UINT nChannels, UINT nBits, UINT nSeed = 1);

// The signed sample values of interleaved little-endian PCM.
std::vector<int32_t> PcmSamples(const std::vector<BYTE> &pcm, UINT nBits);

// The bytes of interleaved little-endian PCM holding the given sample values.
std::vector<BYTE> PcmBytes(const std::vector<int32_t> &samples, UINT nBits);

struct WavContents {
    bool bOpened = false;
    int nChannels = 0;
    int nRate = 0;
    int nFormat = 0; // libsndfile's major and subtype
    int64_t nFrames = 0;
    std::vector<int32_t> samples; // in the file's own width (16 or 24 bits)
};

WavContents ReadWav(const std::string &path);

std::vector<BYTE> ReadFileBytes(const std::string &path);
void WriteFileBytes(const std::string &path, const std::vector<BYTE> &bytes);

uint32_t LittleEndian32(const std::vector<BYTE> &bytes, size_t offset);
uint16_t LittleEndian16(const std::vector<BYTE> &bytes, size_t offset);
std::string FourCC(const std::vector<BYTE> &bytes, size_t offset);
