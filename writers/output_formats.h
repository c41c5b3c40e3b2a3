// What the converter knows of the output format value (format code in the
// high 16 bits, codec code in the low 16 bits), in one place: the codec table,
// with what each codec code selects, and one row per output format code with
// every fact of that format. Adding a format code means adding its row to
// kOutputFormats (output_formats.cpp); adding a codec code, its row to kCodecs.
#pragma once

#include <quarnel/quarnelconv.h>

#include <array>
#include <initializer_list>

class CEncoderBase;

// Codec codes of the codec table, each named by the codec index it selects:
// the value the encoder components are given (docs/components.md says what
// the bundled components make of each).
inline constexpr WORD kCodecCodeOfIndex1 = 16;
inline constexpr WORD kCodecCodeOfIndex3 = 18;
inline constexpr WORD kCodecCodeOfIndex4 = 1;
inline constexpr WORD kCodecCodeOfIndex6 = 22;
inline constexpr WORD kCodecCodeOfIndex7 = 23;
inline constexpr WORD kCodecCodeOfIndex9 = 2;
inline constexpr WORD kCodecCodeOfIndex10 = 24;
inline constexpr WORD kCodecCodeOfIndex12 = 29;

// Block sizes of the codec table, in bytes.
inline constexpr UINT kDefaultBlockSize = 4096;
inline constexpr UINT kDoubleBlockSize = 2 * kDefaultBlockSize;
// 4096 frames of 6 channels of 24 bits.
inline constexpr UINT kSixChannelBlockSize = 4096 * 6 * 3;

// The output channel counts a codec index allows.
enum class EChannelRule { MonoOrStereo, OneToEight, MonoStereoOrSix };

struct CodecEntry {
    WORD wCodecCode;
    UINT nCodecIndex;
    UINT cbBlock;
    EChannelRule eChannels;
};

// How the Tamo writer initialises its encoder: without a mode, with mode 3
// for codec variant 17 and mode 1 otherwise, or with mode 2. None: the format
// is not the Tamo writer's.
enum class ETamoInit { None, WithoutMode, ModeFromVariant, Mode2 };

// The codec codes that one output format accepts.
class CCodecCodes {
public:
    constexpr CCodecCodes() = default;
    constexpr CCodecCodes(std::initializer_list<WORD> codes)
    {
        for (const WORD wCode : codes) {
            m_awCodes[m_cCodes++] = wCode;
        }
    }
    constexpr BOOL IsEmpty() const { return m_cCodes == 0; }
    BOOL Contains(WORD wCodecCode) const;

private:
    static constexpr UINT kMaxCodes = 5;
    std::array<WORD, kMaxCodes> m_awCodes{};
    UINT m_cCodes = 0;
};

struct OutputFormatEntry {
    WORD wFormatCode;
    // Makes the format's own writer; null when the host's encoder writes the
    // format (CFormatXXX, obtained from the host's encoder factory).
    CEncoderBase *(*pfnNewWriter)();
    // The codec codes accepted; none: those that the host's encoder factory lists.
    CCodecCodes codecCodes;
    // The gain step may be turned on.
    BOOL bGain;
    // The tag component class of the tag steps; null: none (creating GUID_NULL fails).
    const CLSID *pTagClass;
    ETamoInit eTamoInit;
    // The one output rate and channel count that the format's encoder
    // component takes, or 0 for any.
    UINT nOnlyRate;
    UINT nOnlyChannels;
    // The option word of the component's OpenOutput and OpenOutputWithId.
    DWORD dwOpenOption;

    BOOL AcceptsOutput(UINT nRate, UINT nChannels) const
    {
        return (nOnlyRate == 0 || nRate == nOnlyRate) && (nOnlyChannels == 0 || nChannels == nOnlyChannels);
    }
};

// The row of a codec code, or null for a code outside the table.
const CodecEntry *FindCodecEntry(WORD wCodecCode);
// TRUE when the codec index allows nChannels output channels (an index
// outside the table allows mono and stereo).
BOOL AllowsChannelCount(UINT nCodecIndex, UINT nChannels);

// The row of a format code; for a code without a row of its own, the row of
// the formats that the host's encoder writes with no further facts.
const OutputFormatEntry &FindOutputFormat(WORD wFormatCode);

// The output format of a new converter.
inline constexpr WORD kDefaultFormatCode = QCONV_FORMAT_CODE_VEXA;
inline constexpr WORD kDefaultCodecCode = kCodecCodeOfIndex1;

BOOL IsSupportedRate(UINT nRate);

inline constexpr DWORD MakeOutputFormatValue(WORD wFormatCode, WORD wCodecCode)
{
    return (static_cast<DWORD>(wFormatCode) << 16) | wCodecCode;
}
