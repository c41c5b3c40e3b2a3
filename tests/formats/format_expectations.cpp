#include "tests/formats/format_expectations.h"

#include <array>

namespace {

// AAC frames are 1024 samples; an ADTS stream keeps the encoder's priming
// (1024) and the padding of its last frame; of an MP4 file ffmpeg decodes the
// padding of the last frame, which the edit list leaves out.
constexpr int kAacFrame = 1024;

// sox reads the whole file, and says nothing when it is sound.
constexpr const char *kSoxReadsAll = "sh -c 'sox -V1 \"$0\" -n'";

constexpr std::array<CFormatExpectations, 13> kExpectations = {{
    {"wav", true, ETagRoom::RiffInfo, EDecoder::Sndfile, 0, 0, 0, nullptr},
    {"flac", true, ETagRoom::Full, EDecoder::Sndfile, 0, 0, 0, "flac -s -t"},
    {"mp3", false, ETagRoom::Full, EDecoder::Sndfile, 0, 0, 0, "mpg123 -q -t"},
    {"mp3cbr", false, ETagRoom::Full, EDecoder::Sndfile, 0, 0, 0, "mpg123 -q -t"},
    {"ogg", false, ETagRoom::Full, EDecoder::Sndfile, 0, 0, 0, nullptr},
    // Opus always decodes at 48000 Hz; the header keeps the 44100 Hz written.
    {"opus", false, ETagRoom::Full, EDecoder::Sndfile, 48000, 0, 0, nullptr},
    {"m4a", false, ETagRoom::Full, EDecoder::Ffmpeg, 0, 0, kAacFrame - 1, nullptr},
    {"alac", true, ETagRoom::Full, EDecoder::Ffmpeg, 0, 0, 0, nullptr},
    {"aac", false, ETagRoom::None, EDecoder::Ffmpeg, 0, kAacFrame, 3 * kAacFrame, nullptr},
    {"rf64", true, ETagRoom::Strings, EDecoder::Sndfile, 0, 0, 0, kSoxReadsAll},
    {"w64", true, ETagRoom::None, EDecoder::Sndfile, 0, 0, 0, kSoxReadsAll},
    {"aiff", true, ETagRoom::Full, EDecoder::Sndfile, 0, 0, 0, kSoxReadsAll},
    {"caf", true, ETagRoom::StringsButTrack, EDecoder::Sndfile, 0, 0, 0, kSoxReadsAll},
}};

} // namespace

const CFormatExpectations *FindExpectations(const COutputFormat &format)
{
    for (const CFormatExpectations &expectations : kExpectations) {
        if (std::string(expectations.pszName) == format.pszName) {
            return &expectations;
        }
    }
    return nullptr;
}

std::string FormatCaseName(const COutputFormat &format) { return format.pszName; }

void PrintTo(const COutputFormat &format, std::ostream *os) { *os << format.pszName; }
