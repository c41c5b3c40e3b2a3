// The output formats quarnel writes, one row each with every fact the host
// needs of it: its name and format value, its file names and content, the
// channels and rates it takes, the options it uses with their ranges, whether
// it may be empty, who writes its tags and its size limit. The rest of the host
// asks this table; adding a format means adding its row to kOutputFormats
// (output_formats.cpp), with the host's encoder for it where one writes it.
//
// A format value without a row of its own (an embedder's -f 0x...) is
// described by its writer: a bundled component's row (EmbedderFormats: the
// component's own rates and channels), or the first row of the same converter
// writer, with no name and no channel or rate rules of its own (the converter
// checks those); any other value is written by a host encoder quarnel does not know.
#pragma once

#include <qrt/wintypes.h>

#include <array>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <string_view>

// The output channel counts of a format; none: whatever the converter takes.
class CChannelCounts {
public:
    constexpr CChannelCounts() = default;
    constexpr CChannelCounts(std::initializer_list<DWORD> counts)
    {
        for (const DWORD n : counts) {
            m_mask |= uint32_t{1} << n;
        }
    }
    // 1 to nHighest channels.
    static constexpr CChannelCounts UpTo(DWORD nHighest)
    {
        CChannelCounts counts;
        counts.m_mask = ((uint32_t{1} << (nHighest + 1)) - 1) & ~uint32_t{1};
        return counts;
    }

    bool IsAny() const { return m_mask == 0; }
    bool Allows(DWORD nChannels) const;
    // An input quarnel gives this format without -c: one of its counts, or a
    // mono input, which is doubled where stereo is written.
    bool TakesInput(DWORD nChannels) const;
    // The one count written, or 0 when there are several.
    DWORD Only() const;
    // "1 to 8", "1, 2 or 6", "1 to 6 or 8", "2"
    std::string Text() const;

private:
    uint32_t m_mask = 0; // bit n: n channels
};

// The output rates of a format, within the converter's 13; 0 for no bound.
struct CRateRange {
    DWORD nLowest = 0;
    DWORD nHighest = 0;

    bool Allows(DWORD nRate) const
    {
        return (nLowest == 0 || nRate >= nLowest) && (nHighest == 0 || nRate <= nHighest);
    }
    DWORD Only() const { return nLowest != 0 && nLowest == nHighest ? nLowest : 0; }
};

// The values an option takes for a format; empty when the format does not use it.
struct COptionRange {
    long long nLowest = 1;
    long long nHighest = 0;

    constexpr bool IsUsed() const { return nLowest <= nHighest; }
    constexpr bool Contains(long long n) const { return n >= nLowest && n <= nHighest; }
};

// How a format takes --bitrate.
enum class EBitRates : uint8_t {
    None,         // not at all
    AsGiven,      // handed to an encoder quarnel knows nothing more of
    Range,        // in bits per second within the range (0: the encoder's default)
    Mp3Table,     // one that MPEG audio layer III has at the output rate (0: the default)
    SetByQuality, // a VBR encoder set by --quality: a bit rate fails the file, naming the format that takes one
};

struct CBitRates {
    EBitRates eRule = EBitRates::None;
    COptionRange range;           // for Range
    DWORD nDefaultPerChannel = 0; // for Range: the encoder's default for each channel; 0: not told
};

// The scale of --quality for a format that takes one.
struct CQualityScale {
    COptionRange range;
    bool bHighestBest = false;
    int nDefault = 0; // the quality without --quality, where the host's encoder takes it
    // Where --quality picks the converter's bit-rate level instead: the quality
    // of each level, lowest first; the lowest level at or above the quality is used.
    std::span<const int> levelQualities;
};

// What the format writes of --file-id.
enum class EFileId : uint8_t {
    None,    // no identifier: --file-id is not used
    Given,   // the one given, or none (20 zero bytes)
    Derived, // the one given; the writer makes one of its own for zeros, so quarnel hands one derived from the input
};

// The encoders of the host's own that the converter is handed for a format.
enum class EHostEncoder : uint8_t {
    None,    // the converter's own writer, or an encoder quarnel does not know
    Mp3,     // host/encoders: LAME
    Flac,    // host/encoders on codecs/flac: libFLAC, on several threads
    Opus,    // host/encoders on codecs/opus: libopusenc
    Alac,    // host/encoders on codecs/mp4: libavcodec's ALAC encoder in .m4a
    Vorbis,  // host/encoders on codecs/vorbis: libvorbisenc
    Aac,     // host/encoders on codecs/mp4: libavcodec's AAC-LC encoder, in .m4a or ADTS (by the format code)
    Sndfile, // host/encoders on codecs/sndfile: libsndfile's WAV, RF64, W64, AIFF and CAF
};

// The channel layouts a format holds.
enum class ELayouts : uint8_t {
    WritersOwn, // whatever the converter's writer or component writes; quarnel does not check it
    AnyMask,    // any set of WAVE speaker positions, one per channel, in the order of their bits
    // the one layout of each channel count its host encoder stores (a side pair
    // standing in for a back pair): quarnel asks the encoder (HostEncoderHoldsLayout)
    EncoderChecks,
};

// A setting in the codec's own terms (--compression for FLAC): its range and
// the value without the option; unused when the range is empty.
struct CCodecSetting {
    COptionRange range;
    int nDefault = 0;
};

// The format codes of the formats quarnel's own encoders write on codec code 1
// (PCM): the converter has no writer of its own for them, so it hands them to
// the host's encoder factory (CFormatXXX), and no tag component, so its tag
// step leaves them alone; with codec code 1 it takes 1 to 8 channels at each of
// its 13 rates and hands the encoder 16- or 24-bit PCM.
constexpr WORD kFormatCodeHostFlac = 0x3001;
constexpr WORD kFormatCodeHostOpus = 0x3002;
constexpr WORD kFormatCodeHostAlac = 0x3003;
constexpr WORD kFormatCodeHostVorbis = 0x3004;
constexpr WORD kFormatCodeHostM4a = 0x3005;
constexpr WORD kFormatCodeHostAdts = 0x3006;
// libsndfile's containers: WAVE with the input's own channel mask (chosen per
// file in place of the converter's WAVE writer), RF64, W64, AIFF and CAF.
constexpr WORD kFormatCodeHostWav = 0x3010;
constexpr WORD kFormatCodeHostRf64 = 0x3011;
constexpr WORD kFormatCodeHostW64 = 0x3012;
constexpr WORD kFormatCodeHostAiff = 0x3013;
constexpr WORD kFormatCodeHostCaf = 0x3014;
constexpr WORD kCodecCodePcm = 1;

struct COutputFormat {
    const char *pszName = nullptr; // -f NAME; none for a value without a row
    DWORD dwValue = 0;             // format code in the high 16 bits, codec code in the low 16
    const char *pszNote = nullptr; // how it is written, where the name does not say: "VBR"
    // The extensions of its files, with the dot; the first is the one written.
    std::array<const char *, 2> extensions{};
    // What a user calls such a file ("WAVE", "MP3"), and whether the first bytes
    // of a file (past an ID3v2 tag) are such content.
    const char *pszKind = nullptr;
    bool (*pfnIsContent)(std::string_view head) = nullptr;
    // Other format codes whose files are of this kind: the same converter
    // writer's (the Ogg Opus writer's modes), or the converter's own writer of
    // a format the host encodes (its FLAC writer, for embedders).
    std::array<WORD, 3> otherFormatCodes{};

    CChannelCounts channels;
    CRateRange rates;

    ELayouts eLayouts = ELayouts::WritersOwn;

    COptionRange level;        // --level: the converter's bit-rate level
    CCodecSetting compression; // --compression
    CBitRates bitRates;        // --bitrate
    CQualityScale quality;     // --quality
    EFileId eFileId = EFileId::None;
    bool bFinishMode = false;      // --finish-mode: the encoder's last call takes it
    bool bOpusRateControl = false; // --vbr, --cvbr, --hard-cbr

    bool bCanBeEmpty = true;   // an input without audio gives a valid file
    bool bId3v2Tags = false;   // its tags are ID3v2 (MP3, WAVE's ID3v2 chunk): --id3v2-version
    bool bEncoderTags = false; // the host's encoder stores the fields its container holds; the host writes none after
    EHostEncoder eEncoder = EHostEncoder::None;
    // The largest file and the largest header the writer writes; 0: no limit.
    uint64_t nMaxFileBytes = 0;
    uint64_t nMaxHeaderBytes = 0;

    WORD FormatCode() const { return static_cast<WORD>(dwValue >> 16); }
    const char *Extension() const { return extensions[0]; }
};

// Every row, in the order `quarnel formats` lists them.
std::span<const COutputFormat> KnownOutputFormats();
// The rows of the bundled components' format values (Vexa, Tamo, MPEG-4),
// which embedders give as numbers: no name, not listed.
std::span<const COutputFormat> EmbedderFormats();
// Whether a bundled component writes the value (one of its format codes).
bool IsComponentValue(DWORD dwValue);

// Rows of values quarnel chooses per file in place of a listed row's (the
// wav row's file whose channel layout the converter's WAVE writer does not
// write): found by value only, under the listed row's name.
std::span<const COutputFormat> AlternateOutputFormats();
// The row of libsndfile's WAVE writer, which keeps any channel mask.
const COutputFormat &HostWaveFormat();

// The row of a value (listed or alternate), a name (any case) or OUTPUT's
// extension (any case); null for none.
const COutputFormat *FindFormatByValue(DWORD dwValue);
const COutputFormat *FindFormatByName(std::string_view name);
const COutputFormat *FindFormatByExtension(const std::string &path);
// The row whose content the first bytes of a file are; null for none.
const COutputFormat *FindFormatByContent(std::string_view head);

// The description of any format value: its row, or as the top of this file says.
COutputFormat FormatOfValue(DWORD dwValue);

// The kind of file a value writes, as a format code: the value's own, or for
// another code of a row, the first such row's whose files have the same
// content (the Ogg Opus modes are one kind of file, and so are both FLAC
// writers; the MPEG-4 writer's .m4a values are m4a's, its ADTS value aac's).
WORD FileKindOfValue(DWORD dwValue);

// A name from the table or a 32-bit value written in decimal or 0x-hexadecimal.
std::optional<DWORD> ParseFormatArgument(std::string_view text);

// "wav (0x10020001)" for a known value, "0x12345678" otherwise.
std::string DescribeFormat(DWORD dwValue);
// "wav" for a known value, "0x12345678" otherwise.
std::string FormatName(DWORD dwValue);

using FormatPredicate = std::function<bool(const COutputFormat &format)>;

// "wav, flac, ... or aac": the names of the rows for which fnTakes holds, each
// with its note when bNotes ("mp3 (VBR)"), the last joined with pszLast.
std::string FormatNamesText(const FormatPredicate &fnTakes, bool bNotes = false, const char *pszLast = " or ");
// "format code 1", "format codes 1, 4, 6, 9 and 0x1004": the codes of those
// rows' writers, the bundled components' rows (EmbedderFormats) among them.
std::string FormatCodesText(const FormatPredicate &fnTakes);
// The names of every row.
std::string KnownFormatNamesText();
// ".wav, .flac, ... or .aac": every extension.
std::string KnownExtensionsText();
// "a, b or c", "a and b": a list as a user reads it.
std::string JoinedList(std::span<const std::string> items, const char *pszLast = " or ");
