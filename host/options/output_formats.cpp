#include "host/options/output_formats.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdio>

#include <quarnel/quarnelconv.h>

#include "host/options/number_parse.h"

namespace {

bool UpToEightChannels(DWORD n) { return n >= 1 && n <= 8; }
bool MonoStereoOrSix(DWORD n) { return n == 1 || n == 2 || n == 6; }
// Mono input becomes stereo on the way.
bool MonoOrStereo(DWORD n) { return n == 1 || n == 2; }

// The bundled components encode 44100 Hz stereo only.
constexpr DWORD kComponentRate = 44100;
constexpr DWORD kComponentChannels = 2;

constexpr std::array<COutputFormat, 8> kFormats = {{
    {"wav", QCONV_FORMAT_WAVE, ".wav", "1 to 8", UpToEightChannels, 0, 0},
    {"flac", QCONV_FORMAT_FLAC, ".flac", "1, 2 or 6", MonoStereoOrSix, 0, 0},
    // MP3 through the host's own encoder: VBR, and CBR at --bitrate.
    {"mp3", QCONV_FORMAT_VALUE(QCONV_FORMAT_CODE_HOST_PCM, 1), ".mp3", "1 or 2", MonoOrStereo, 0, 0},
    {"mp3cbr", QCONV_FORMAT_VALUE(QCONV_FORMAT_CODE_HOST_PCM, 2), ".mp3", "1 or 2", MonoOrStereo, 0, 0},
    {"ogg", QCONV_FORMAT_VALUE(QCONV_FORMAT_CODE_VEXA, 16), ".ogg", "2", MonoOrStereo, kComponentRate, kComponentChannels},
    {"opus", QCONV_FORMAT_VALUE(QCONV_FORMAT_CODE_TAMO, 16), ".opus", "2", MonoOrStereo, kComponentRate, kComponentChannels},
    {"m4a", QCONV_FORMAT_VALUE(QCONV_FORMAT_CODE_MP4, 2), ".m4a", "2", MonoOrStereo, kComponentRate, kComponentChannels},
    {"aac", QCONV_FORMAT_VALUE(QCONV_FORMAT_CODE_MP4, 24), ".aac", "2", MonoOrStereo, kComponentRate, kComponentChannels},
}};

bool EqualsIgnoringCase(std::string_view a, std::string_view b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

} // namespace

std::span<const COutputFormat> KnownOutputFormats() { return kFormats; }

const COutputFormat *FindFormatByName(std::string_view name)
{
    for (const COutputFormat &format : kFormats) {
        if (EqualsIgnoringCase(name, format.pszName)) {
            return &format;
        }
    }
    return nullptr;
}

const COutputFormat *FindFormatByValue(DWORD dwValue)
{
    for (const COutputFormat &format : kFormats) {
        if (format.dwValue == dwValue) {
            return &format;
        }
    }
    return nullptr;
}

const COutputFormat *FindFormatByExtension(const std::string &path)
{
    const size_t slash = path.find_last_of('/');
    const size_t dot = path.find_last_of('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) {
        return nullptr;
    }
    const std::string_view extension = std::string_view(path).substr(dot);
    for (const COutputFormat &format : kFormats) {
        if (EqualsIgnoringCase(extension, format.pszExtension)) {
            return &format;
        }
    }
    return nullptr;
}

std::optional<DWORD> ParseFormatArgument(std::string_view text)
{
    if (const COutputFormat *format = FindFormatByName(text)) {
        return format->dwValue;
    }
    return ParseUnsigned32(text);
}

std::string DescribeFormat(DWORD dwValue)
{
    char hex[16];
    std::snprintf(hex, sizeof hex, "0x%08X", dwValue);
    if (const COutputFormat *format = FindFormatByValue(dwValue)) {
        return std::string(format->pszName) + " (" + hex + ")";
    }
    return hex;
}
