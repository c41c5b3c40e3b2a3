// Says why the converter's writer failed, from what the host can see: the
// writer status and results, the size the file reached, the file-size limit
// and whether the disk was full.
#pragma once

#include <qrt/wintypes.h>

#include <cstdint>
#include <string>

struct CWriterFailure {
    DWORD dwStatus = 0;
    HRESULT hrEnd = S_OK;
    uint64_t nBytesWritten = 0;
    uint64_t nFileSizeLimit = 0; // RLIMIT_FSIZE in bytes, 0 when unlimited
    bool bDiskFull = false;
    bool bWave = false;          // the output is a WAVE file, whose sizes are 32-bit
    HRESULT hrStream = S_OK;     // the converter's result for the sample it could not write
};

// What happened in words, then the code that says it: "the disk is full
// (0x80070070)", "the file-size limit of 131072 bytes (ulimit -f) was
// reached; ...", "the encoder component failed (0x80040902)".
std::string DescribeWriterFailure(const CWriterFailure &failure);

// The largest WAVE file the converter completes: its RIFF sizes are 32-bit.
constexpr uint64_t kMaxWaveFileBytes = 0xFFFFFFD3u;

// Why a WAVE output of nBytes is refused before any work, and what to do instead.
std::string DescribeWaveTooLarge(uint64_t nBytes);

// The process's file-size limit in bytes, 0 when there is none.
uint64_t FileSizeLimit();
