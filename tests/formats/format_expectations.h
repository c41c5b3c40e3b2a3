// What the format tests expect of each output format of the host's table,
// found by the format's name. A format of the table without expectations here
// fails every format test until they are added.
#pragma once

#include <ostream>
#include <string>

#include "host/options/output_formats.h"

// The tags a format's file holds.
enum class ETagRoom {
    None,     // no tags at all (a bare stream)
    RiffInfo, // the fields of a RIFF INFO list, and every field and the front cover in an
              // ID3v2 chunk (ffprobe reads the list's fields and the chunk's cover)
    Full,     // every field and the front cover
    Strings,  // the fields of libsndfile's strings (those of RIFF INFO but the composer), read by ffprobe; no cover
    StringsButTrack, // the same without the track number
};

// The independent reader that decodes the format.
enum class EDecoder { Sndfile, Ffmpeg };

struct CFormatExpectations {
    const char *pszName;
    bool bLossless;
    ETagRoom tags;
    EDecoder decoder;
    int nDecodedRate;            // the rate the decoder gives, or 0 for the file's output rate
    int nMinExtraFrames;         // decoded length less the expected one, at the decoded rate:
    int nMaxExtraFrames;         // the encoder's priming and padding that stay in the stream
    const char *pszCheckCommand; // a checker of the whole file that exits 0 when it is sound, or nullptr
};

// The expectations of the format, or nullptr when none are written down.
const CFormatExpectations *FindExpectations(const COutputFormat &format);

// "mp3cbr": the format's name, for test names.
std::string FormatCaseName(const COutputFormat &format);
// The format's name, where GoogleTest shows a case.
void PrintTo(const COutputFormat &format, std::ostream *os);
