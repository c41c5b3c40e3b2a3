#include "host/options/output_formats.h"

#include <quarnel/quarnelconv.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cctype>
#include <cstdio>
#include <vector>

#include "host/options/mp3_bit_rates.h"
#include "host/options/number_parse.h"

namespace {

using namespace std::string_view_literals;

// Content signatures: the first bytes of a file, past an ID3v2 tag.
bool HasAt(std::string_view head, size_t offset, std::string_view magic)
{
    return head.size() >= offset + magic.size() && head.substr(offset, magic.size()) == magic;
}

unsigned ByteAt(std::string_view head, size_t i) { return i < head.size() ? static_cast<unsigned char>(head[i]) : 0u; }

bool IsRiffWave(std::string_view head) { return HasAt(head, 0, "RIFF") && HasAt(head, 8, "WAVE"); }
bool IsFlac(std::string_view head) { return HasAt(head, 0, "fLaC"); }
bool IsOggVorbis(std::string_view head)
{
    return HasAt(head, 0, "OggS") && head.find("\x01vorbis") != std::string_view::npos;
}
bool IsOggOpus(std::string_view head)
{
    return HasAt(head, 0, "OggS") && head.find("OpusHead") != std::string_view::npos;
}
bool IsMp4(std::string_view head) { return HasAt(head, 4, "ftyp"); }
// MPEG audio frame sync; layer bits 00 are ADTS, the others the MPEG audio layers.
bool IsRf64(std::string_view head) { return HasAt(head, 0, "RF64") && HasAt(head, 8, "WAVE"); }
// W64's RIFF and WAVE GUIDs.
bool IsW64(std::string_view head)
{
    return HasAt(head, 0, "riff\x2E\x91\xCF\x11\xA5\xD6\x28\xDB\x04\xC1\x00\x00"sv) &&
           HasAt(head, 24, "wave\xF3\xAC\xD3\x11\x8C\xD1\x00\xC0\x4F\x8E\xDB\x8A"sv);
}
bool IsAiff(std::string_view head)
{
    return HasAt(head, 0, "FORM") && (HasAt(head, 8, "AIFF") || HasAt(head, 8, "AIFC"));
}
bool IsCaf(std::string_view head) { return HasAt(head, 0, "caff"); }
bool IsMpegSync(std::string_view head) { return ByteAt(head, 0) == 0xFF && (ByteAt(head, 1) & 0xE0) == 0xE0; }
bool IsAdts(std::string_view head) { return IsMpegSync(head) && (ByteAt(head, 1) & 0x06) == 0; }
bool IsMp3(std::string_view head) { return IsMpegSync(head) && (ByteAt(head, 1) & 0x06) != 0; }

// Vorbis quality (oggenc's -q scale) of each level of the bundled Vorbis component.
constexpr std::array<int, QCONV_MAX_BIT_RATE_LEVEL + 1> kVorbisQualityOfLevel = {0, 1, 2, 3, 5, 6, 8, 10};

constexpr COptionRange kConverterLevels = {0, QCONV_MAX_BIT_RATE_LEVEL};
constexpr CChannelCounts kComponentChannels = {QCONV_COMPONENT_CHANNELS};
constexpr CRateRange kComponentRate = {QCONV_COMPONENT_SAMPLE_RATE, QCONV_COMPONENT_SAMPLE_RATE};
// What LAME writes: MPEG-1, 2 and 2.5 layer III.
constexpr CChannelCounts kMp3Channels = {1, 2};
constexpr CRateRange kMp3Rates = {8000, 48000};
// ALAC's layouts have no quad (4.0 is FL FR FC BC) and no 7.1 but the wide
// one: the usual 4- and 8-channel layouts cannot be stored.
constexpr CChannelCounts kAlacChannels = {1, 2, 3, 5, 6, 7};
// Opus encodes at 48 kHz: the converter resamples any other source once.
constexpr DWORD kOpusRate = 48000;
// What libvorbisenc has modes for: quality modes at every rate; managed bit
// rates from 8k (mono at 8000 Hz) to 1920k (8 channels at 44100 or 48000 Hz),
// within a range of their own at each rate and channel count.
constexpr COptionRange kVorbisBitRates = {8000, 1920000};
// -q 5: what the bundled Vorbis component's default level gives.
constexpr int kVorbisDefaultQuality = 5;
// The AAC channel configurations (mono, stereo, 3.0, 4.0, 5.0, 5.1, 7.1) and
// the rates of the AAC encoder's list among the converter's 13; bit rates up
// to what an AAC frame holds for 8 channels at 48000 Hz (the encoder lowers
// what the frame cannot hold at a lower rate or with fewer channels).
constexpr CChannelCounts kAacChannels = {1, 2, 3, 4, 5, 6, 8};
constexpr CRateRange kAacRates = {8000, 96000};
constexpr COptionRange kAacBitRates = {8000, 2304000};
constexpr DWORD kAacBitRatePerChannel = 96000; // the encoder's default: 192k for stereo

// The rows. The bit rates of opus, ogg, m4a and aac are those their encoders
// take (0 is each one's default).
constexpr COutputFormat kFormats[] = {
    {.pszName = "wav",
     .dwValue = QCONV_FORMAT_WAVE,
     .extensions = {".wav"},
     .pszKind = "WAVE",
     .pfnIsContent = IsRiffWave,
     .channels = CChannelCounts::UpTo(QCONV_MAX_CHANNELS),
     .bId3v2Tags = true,
     .nMaxFileBytes = QCONV_WAVE_MAX_FILE_BYTES,
     .nMaxHeaderBytes = QCONV_WAVE_MAX_HEADER_BYTES},
    {.pszName = "flac",
     .dwValue = QCONV_FORMAT_VALUE(kFormatCodeHostFlac, kCodecCodePcm),
     .extensions = {".flac"},
     .pszKind = "FLAC",
     .pfnIsContent = IsFlac,
     .otherFormatCodes = {QCONV_FORMAT_CODE_FLAC},
     .channels = CChannelCounts::UpTo(QCONV_MAX_CHANNELS),
     .eLayouts = ELayouts::AnyMask,
     .compression = {.range = {0, 8}, .nDefault = 5},
     .eEncoder = EHostEncoder::Flac},
    {.pszName = "mp3",
     .dwValue = QCONV_FORMAT_VALUE(QCONV_FORMAT_CODE_HOST_PCM, 1),
     .pszNote = "VBR",
     .extensions = {".mp3"},
     .pszKind = "MP3",
     .pfnIsContent = IsMp3,
     .channels = kMp3Channels,
     .rates = kMp3Rates,
     .bitRates = {EBitRates::SetByQuality},
     .quality = {.range = {0, 9}, .nDefault = kMp3DefaultQuality},
     .bCanBeEmpty = false,
     .bId3v2Tags = true,
     .eEncoder = EHostEncoder::Mp3},
    {.pszName = "mp3cbr",
     .dwValue = QCONV_FORMAT_VALUE(QCONV_FORMAT_CODE_HOST_PCM, 2),
     .pszNote = "CBR",
     .extensions = {".mp3"},
     .pszKind = "MP3",
     .pfnIsContent = IsMp3,
     .channels = kMp3Channels,
     .rates = kMp3Rates,
     .bitRates = {EBitRates::Mp3Table},
     .bCanBeEmpty = false,
     .bId3v2Tags = true,
     .eEncoder = EHostEncoder::Mp3},
    {.pszName = "ogg",
     .dwValue = QCONV_FORMAT_VALUE(kFormatCodeHostVorbis, kCodecCodePcm),
     .extensions = {".ogg"},
     .pszKind = "Ogg Vorbis",
     .pfnIsContent = IsOggVorbis,
     .otherFormatCodes = {QCONV_FORMAT_CODE_VEXA},
     .channels = CChannelCounts::UpTo(QCONV_MAX_CHANNELS),
     .eLayouts = ELayouts::EncoderChecks,
     .bitRates = {EBitRates::Range, kVorbisBitRates},
     .quality = {.range = {-1, 10}, .bHighestBest = true, .nDefault = kVorbisDefaultQuality},
     .eFileId = EFileId::Given,
     .eEncoder = EHostEncoder::Vorbis},
    {.pszName = "opus",
     .dwValue = QCONV_FORMAT_VALUE(kFormatCodeHostOpus, kCodecCodePcm),
     .extensions = {".opus"},
     .pszKind = "Ogg Opus",
     .pfnIsContent = IsOggOpus,
     .otherFormatCodes = {QCONV_FORMAT_CODE_TAMO, QCONV_FORMAT_CODE_TAMO_MODE, QCONV_FORMAT_CODE_TAMO_MODE2},
     .channels = CChannelCounts::UpTo(QCONV_MAX_CHANNELS),
     .rates = {kOpusRate, kOpusRate},
     .eLayouts = ELayouts::EncoderChecks,
     .bitRates = {EBitRates::Range, {6000, 510000}},
     .eFileId = EFileId::Given,
     .bOpusRateControl = true,
     .eEncoder = EHostEncoder::Opus},
    {.pszName = "m4a",
     .dwValue = QCONV_FORMAT_VALUE(kFormatCodeHostM4a, kCodecCodePcm),
     .extensions = {".m4a"},
     .pszKind = "MP4",
     .pfnIsContent = IsMp4,
     .otherFormatCodes = {QCONV_FORMAT_CODE_MP4},
     .channels = kAacChannels,
     .rates = kAacRates,
     .eLayouts = ELayouts::EncoderChecks,
     .bitRates = {EBitRates::Range, kAacBitRates, kAacBitRatePerChannel},
     .eFileId = EFileId::Given,
     .bCanBeEmpty = false,
     .eEncoder = EHostEncoder::Aac},
    {.pszName = "aac",
     .dwValue = QCONV_FORMAT_VALUE(kFormatCodeHostAdts, kCodecCodePcm),
     .extensions = {".aac"},
     .pszKind = "AAC (ADTS)",
     .pfnIsContent = IsAdts,
     .otherFormatCodes = {QCONV_FORMAT_CODE_MP4},
     .channels = kAacChannels,
     .rates = kAacRates,
     .eLayouts = ELayouts::EncoderChecks,
     .bitRates = {EBitRates::Range, kAacBitRates, kAacBitRatePerChannel},
     .eFileId = EFileId::Given,
     .bCanBeEmpty = false,
     .eEncoder = EHostEncoder::Aac},
    {.pszName = "alac",
     .dwValue = QCONV_FORMAT_VALUE(kFormatCodeHostAlac, kCodecCodePcm),
     .pszNote = "lossless",
     .extensions = {".m4a"},
     .pszKind = "MP4",
     .pfnIsContent = IsMp4,
     .channels = kAlacChannels,
     .eLayouts = ELayouts::EncoderChecks,
     .bCanBeEmpty = false,
     .eEncoder = EHostEncoder::Alac},
    {.pszName = "rf64",
     .dwValue = QCONV_FORMAT_VALUE(kFormatCodeHostRf64, kCodecCodePcm),
     .extensions = {".wav", ".rf64"},
     .pszKind = "RF64",
     .pfnIsContent = IsRf64,
     .channels = CChannelCounts::UpTo(QCONV_MAX_CHANNELS),
     .bEncoderTags = true,
     .eEncoder = EHostEncoder::Sndfile},
    {.pszName = "w64",
     .dwValue = QCONV_FORMAT_VALUE(kFormatCodeHostW64, kCodecCodePcm),
     .extensions = {".w64"},
     .pszKind = "W64",
     .pfnIsContent = IsW64,
     .channels = CChannelCounts::UpTo(QCONV_MAX_CHANNELS),
     .bEncoderTags = true,
     .eEncoder = EHostEncoder::Sndfile},
    {.pszName = "aiff",
     .dwValue = QCONV_FORMAT_VALUE(kFormatCodeHostAiff, kCodecCodePcm),
     .extensions = {".aiff", ".aif"},
     .pszKind = "AIFF",
     .pfnIsContent = IsAiff,
     .channels = CChannelCounts::UpTo(QCONV_MAX_CHANNELS),
     .bId3v2Tags = true,
     .eEncoder = EHostEncoder::Sndfile},
    {.pszName = "caf",
     .dwValue = QCONV_FORMAT_VALUE(kFormatCodeHostCaf, kCodecCodePcm),
     .extensions = {".caf"},
     .pszKind = "CAF",
     .pfnIsContent = IsCaf,
     .channels = CChannelCounts::UpTo(QCONV_MAX_CHANNELS),
     .bEncoderTags = true,
     .eEncoder = EHostEncoder::Sndfile},
};

// libsndfile's WAVE header: RIFF, an extensible fmt chunk, fact and data,
// with room to spare.
constexpr uint64_t kSndfileWaveHeaderBytes = 128;

// The wav row's file of a channel layout the converter's WAVE writer does not
// write: the same kind of file, its tags written by the host as the wav row's.
constexpr COutputFormat kAlternateFormats[] = {
    {.pszName = "wav",
     .dwValue = QCONV_FORMAT_VALUE(kFormatCodeHostWav, kCodecCodePcm),
     .extensions = {".wav"},
     .pszKind = "WAVE",
     .pfnIsContent = IsRiffWave,
     .channels = CChannelCounts::UpTo(QCONV_MAX_CHANNELS),
     .bId3v2Tags = true,
     .eEncoder = EHostEncoder::Sndfile,
     .nMaxFileBytes = QCONV_WAVE_MAX_FILE_BYTES,
     .nMaxHeaderBytes = kSndfileWaveHeaderBytes},
};

// What the bundled components write for an embedder's value of their format
// codes (the named rows are the host's encoders): the facts of their writers,
// found by FindComponentRow; they have no name and are not listed.
constexpr COutputFormat kComponentWriters[] = {
    {.dwValue = QCONV_FORMAT_VALUE(QCONV_FORMAT_CODE_VEXA, 16),
     .extensions = {".ogg"},
     .pszKind = "Ogg Vorbis",
     .pfnIsContent = IsOggVorbis,
     .channels = kComponentChannels,
     .rates = kComponentRate,
     .level = kConverterLevels,
     .bitRates = {EBitRates::Range, {32000, 500000}},
     .quality = {.range = {-1, 10}, .bHighestBest = true, .levelQualities = kVorbisQualityOfLevel},
     .eFileId = EFileId::Given,
     .bFinishMode = true},
    {.dwValue = QCONV_FORMAT_VALUE(QCONV_FORMAT_CODE_TAMO, 16),
     .extensions = {".opus"},
     .pszKind = "Ogg Opus",
     .pfnIsContent = IsOggOpus,
     .otherFormatCodes = {QCONV_FORMAT_CODE_TAMO_MODE, QCONV_FORMAT_CODE_TAMO_MODE2},
     .channels = kComponentChannels,
     .rates = kComponentRate,
     .bitRates = {EBitRates::Range, {6000, 510000}},
     .eFileId = EFileId::Given,
     .bFinishMode = true},
    {.dwValue = QCONV_FORMAT_VALUE(QCONV_FORMAT_CODE_MP4, 2),
     .extensions = {".m4a"},
     .pszKind = "MP4",
     .pfnIsContent = IsMp4,
     .channels = kComponentChannels,
     .rates = kComponentRate,
     .bitRates = {EBitRates::Range, {32000, 512000}},
     .eFileId = EFileId::Derived,
     .bFinishMode = true,
     .bCanBeEmpty = false},
    {.dwValue = QCONV_FORMAT_VALUE(QCONV_FORMAT_CODE_MP4, 24),
     .extensions = {".aac"},
     .pszKind = "AAC (ADTS)",
     .pfnIsContent = IsAdts,
     .channels = kComponentChannels,
     .rates = kComponentRate,
     .bitRates = {EBitRates::Range, {32000, 512000}},
     .eFileId = EFileId::Derived,
     .bFinishMode = true,
     .bCanBeEmpty = false},
};

// A value of a format code that the converter hands to the host's encoder
// factory and quarnel has no row for: the encoder takes the bit rate as given.
constexpr COutputFormat kHostEncoded = {.bitRates = {EBitRates::AsGiven}};

bool EqualsIgnoringCase(std::string_view a, std::string_view b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

bool WritesFormatCode(const COutputFormat &format, WORD wFormatCode)
{
    const auto &others = format.otherFormatCodes;
    return format.FormatCode() == wFormatCode || std::find(others.begin(), others.end(), wFormatCode) != others.end();
}

// The first row of the converter writer of a format code; null when the
// converter has none of its own for it (the host's encoder factory writes it).
const COutputFormat *FindWriterRow(WORD wFormatCode)
{
    const auto it = std::find_if(std::begin(kFormats), std::end(kFormats), [wFormatCode](const COutputFormat &format) {
        return format.eEncoder == EHostEncoder::None && WritesFormatCode(format, wFormatCode);
    });
    return it != std::end(kFormats) ? &*it : nullptr;
}

// The bundled component's row of a value: the one of the value itself (the
// MPEG-4 writer's codec codes make .m4a or ADTS), else the first of its format code.
const COutputFormat *FindComponentRow(DWORD dwValue)
{
    const auto wFormatCode = static_cast<WORD>(dwValue >> 16);
    const auto exact = std::find_if(std::begin(kComponentWriters), std::end(kComponentWriters),
                                    [dwValue](const COutputFormat &format) { return format.dwValue == dwValue; });
    if (exact != std::end(kComponentWriters)) {
        return &*exact;
    }
    const auto it =
        std::find_if(std::begin(kComponentWriters), std::end(kComponentWriters),
                     [wFormatCode](const COutputFormat &format) { return WritesFormatCode(format, wFormatCode); });
    return it != std::end(kComponentWriters) ? &*it : nullptr;
}

std::string HexValue(DWORD dwValue)
{
    char hex[16];
    std::snprintf(hex, sizeof hex, "0x%08X", dwValue);
    return hex;
}

} // namespace

bool CChannelCounts::Allows(DWORD nChannels) const { return nChannels < 32 && (m_mask >> nChannels & 1u) != 0; }

bool CChannelCounts::TakesInput(DWORD nChannels) const { return Allows(nChannels) || (nChannels == 1 && Allows(2)); }

DWORD CChannelCounts::Only() const
{
    return std::has_single_bit(m_mask) ? static_cast<DWORD>(std::countr_zero(m_mask)) : 0;
}

std::string CChannelCounts::Text() const
{
    // Runs of three counts or more read "1 to 6".
    std::vector<std::string> runs;
    for (DWORD n = 1; n < 32; ++n) {
        if (!Allows(n)) {
            continue;
        }
        DWORD nLast = n;
        while (nLast + 1 < 32 && Allows(nLast + 1)) {
            ++nLast;
        }
        if (nLast - n >= 2) {
            runs.push_back(std::to_string(n) + " to " + std::to_string(nLast));
        } else {
            for (DWORD k = n; k <= nLast; ++k) {
                runs.push_back(std::to_string(k));
            }
        }
        n = nLast;
    }
    return JoinedList(runs);
}

std::span<const COutputFormat> KnownOutputFormats() { return kFormats; }

std::span<const COutputFormat> AlternateOutputFormats() { return kAlternateFormats; }

const COutputFormat &HostWaveFormat() { return kAlternateFormats[0]; }

const COutputFormat *FindFormatByValue(DWORD dwValue)
{
    const auto hasValue = [dwValue](const COutputFormat &format) { return format.dwValue == dwValue; };
    const auto it = std::find_if(std::begin(kFormats), std::end(kFormats), hasValue);
    if (it != std::end(kFormats)) {
        return &*it;
    }
    const auto alternate = std::find_if(std::begin(kAlternateFormats), std::end(kAlternateFormats), hasValue);
    return alternate != std::end(kAlternateFormats) ? &*alternate : nullptr;
}

const COutputFormat *FindFormatByName(std::string_view name)
{
    const auto it = std::find_if(std::begin(kFormats), std::end(kFormats), [name](const COutputFormat &format) {
        return EqualsIgnoringCase(name, format.pszName);
    });
    return it != std::end(kFormats) ? &*it : nullptr;
}

const COutputFormat *FindFormatByExtension(const std::string &path)
{
    const size_t slash = path.find_last_of('/');
    const size_t dot = path.find_last_of('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) {
        return nullptr;
    }
    const std::string_view extension = std::string_view(path).substr(dot);
    const auto it = std::find_if(std::begin(kFormats), std::end(kFormats), [extension](const COutputFormat &format) {
        return std::any_of(format.extensions.begin(), format.extensions.end(), [extension](const char *psz) {
            return psz != nullptr && EqualsIgnoringCase(extension, psz);
        });
    });
    return it != std::end(kFormats) ? &*it : nullptr;
}

const COutputFormat *FindFormatByContent(std::string_view head)
{
    const auto it = std::find_if(std::begin(kFormats), std::end(kFormats), [head](const COutputFormat &format) {
        return format.pfnIsContent != nullptr && format.pfnIsContent(head);
    });
    return it != std::end(kFormats) ? &*it : nullptr;
}

std::span<const COutputFormat> EmbedderFormats() { return kComponentWriters; }

bool IsComponentValue(DWORD dwValue) { return FindComponentRow(dwValue) != nullptr; }

COutputFormat FormatOfValue(DWORD dwValue)
{
    if (const COutputFormat *format = FindFormatByValue(dwValue)) {
        return *format;
    }
    const auto wFormatCode = static_cast<WORD>(dwValue >> 16);
    COutputFormat described = kHostEncoded;
    if (const COutputFormat *writer = FindWriterRow(wFormatCode)) {
        described = *writer;
        described.pszName = nullptr;
        described.pszNote = nullptr;
        described.channels = {};
        described.rates = {};
    } else if (const COutputFormat *component = FindComponentRow(dwValue)) {
        described = *component; // the component takes its one rate and channel count whatever the codec code
    }
    described.dwValue = dwValue;
    return described;
}

WORD FileKindOfValue(DWORD dwValue)
{
    const auto wFormatCode = static_cast<WORD>(dwValue >> 16);
    const auto pfnIsContent = FormatOfValue(dwValue).pfnIsContent;
    const auto writes = [wFormatCode](const COutputFormat &format) { return WritesFormatCode(format, wFormatCode); };
    auto it = std::find_if(std::begin(kFormats), std::end(kFormats), [&writes, pfnIsContent](const COutputFormat &f) {
        return writes(f) && f.pfnIsContent == pfnIsContent;
    });
    if (it == std::end(kFormats)) {
        it = std::find_if(std::begin(kFormats), std::end(kFormats), writes);
    }
    return it != std::end(kFormats) ? it->FormatCode() : wFormatCode;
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
    const COutputFormat *format = FindFormatByValue(dwValue);
    return format != nullptr ? std::string(format->pszName) + " (" + HexValue(dwValue) + ")" : HexValue(dwValue);
}

std::string FormatName(DWORD dwValue)
{
    const COutputFormat *format = FindFormatByValue(dwValue);
    return format != nullptr ? std::string(format->pszName) : HexValue(dwValue);
}

std::string JoinedList(std::span<const std::string> items, const char *pszLast)
{
    std::string text;
    for (size_t i = 0; i < items.size(); ++i) {
        text += (i == 0 ? "" : i + 1 == items.size() ? pszLast : ", ") + items[i];
    }
    return text;
}

std::string FormatNamesText(const FormatPredicate &fnTakes, bool bNotes, const char *pszLast)
{
    std::vector<std::string> names;
    for (const COutputFormat &format : kFormats) {
        if (fnTakes(format)) {
            const bool bNote = bNotes && format.pszNote != nullptr;
            names.push_back(std::string(format.pszName) + (bNote ? std::string(" (") + format.pszNote + ")" : ""));
        }
    }
    return JoinedList(names, pszLast);
}

std::string FormatCodesText(const FormatPredicate &fnTakes)
{
    std::vector<WORD> codes;
    for (const std::span<const COutputFormat> rows : {KnownOutputFormats(), EmbedderFormats()}) {
        for (const COutputFormat &format : rows) {
            for (const WORD wCode : {format.FormatCode(), format.otherFormatCodes[0], format.otherFormatCodes[1],
                                     format.otherFormatCodes[2]}) {
                if (fnTakes(format) && wCode != 0 && std::find(codes.begin(), codes.end(), wCode) == codes.end()) {
                    codes.push_back(wCode);
                }
            }
        }
    }
    std::sort(codes.begin(), codes.end());
    std::vector<std::string> texts;
    for (const WORD wCode : codes) {
        char text[16];
        std::snprintf(text, sizeof text, wCode < 10 ? "%u" : "0x%X", static_cast<unsigned>(wCode));
        texts.emplace_back(text);
    }
    return (texts.size() == 1 ? "format code " : "format codes ") + JoinedList(texts, " and ");
}

std::string KnownFormatNamesText()
{
    return FormatNamesText([](const COutputFormat &) { return true; });
}

std::string KnownExtensionsText()
{
    std::vector<std::string> extensions;
    for (const COutputFormat &format : kFormats) {
        for (const char *psz : format.extensions) {
            if (psz != nullptr && std::find(extensions.begin(), extensions.end(), psz) == extensions.end()) {
                extensions.emplace_back(psz);
            }
        }
    }
    return JoinedList(extensions);
}
