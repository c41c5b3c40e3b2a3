// Says why the converter's writer failed, from what the host can see: the
// writer status and results, the size the file reached, the file-size limit
// and whether the disk was full.
#pragma once

#include <qrt/wintypes.h>

#include <cstdint>
#include <string>

#include "host/options/output_formats.h"

struct CWriterFailure {
    DWORD dwStatus = 0;
    HRESULT hrEnd = S_OK;
    uint64_t nBytesWritten = 0;
    uint64_t nFileSizeLimit = 0; // RLIMIT_FSIZE in bytes, 0 when unlimited
    bool bDiskFull = false;
    const COutputFormat *pFormat = nullptr; // the output's format, whose size limit may be the cause
    HRESULT hrStream = S_OK;                // the converter's result for the sample it could not write
    std::string
        encoderText; // what the host's encoder said of its failure ("the FLAC encoder failed: ..."), if anything
};

// What happened in words, then the code that says it: "the disk is full
// (0x80070070)", "the file-size limit of 131072 bytes (ulimit -f) was
// reached; ...", "the encoder component failed (0x80040902)".
std::string DescribeWriterFailure(const CWriterFailure &failure);

// Why an output of nBytes, more than its format's size limit, is refused before
// any work, and what to do instead.
std::string DescribeFileTooLarge(const COutputFormat &format, uint64_t nBytes);

// The process's file-size limit in bytes, 0 when there is none.
uint64_t FileSizeLimit();
