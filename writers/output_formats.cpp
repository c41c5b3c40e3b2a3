#include "writers/output_formats.h"

#include <quarnel/components.h>

#include <algorithm>
#include <iterator>
#include <new>

#include "writers/format_flac.h"
#include "writers/format_mp4.h"
#include "writers/format_tamo.h"
#include "writers/format_vexa.h"
#include "writers/format_wav.h"

namespace {

constexpr CodecEntry kCodecs[] = {
    {kCodecCodeOfIndex4, 4, kDefaultBlockSize, EChannelRule::OneToEight},
    {kCodecCodeOfIndex9, 9, kDefaultBlockSize, EChannelRule::MonoOrStereo},
    {kCodecCodeOfIndex1, 1, kDefaultBlockSize, EChannelRule::MonoOrStereo},
    {kCodecCodeOfIndex3, 3, kDoubleBlockSize, EChannelRule::MonoOrStereo},
    {kCodecCodeOfIndex6, 6, kDefaultBlockSize, EChannelRule::MonoOrStereo},
    {kCodecCodeOfIndex7, 7, kDoubleBlockSize, EChannelRule::MonoOrStereo},
    {kCodecCodeOfIndex10, 10, kDoubleBlockSize, EChannelRule::MonoOrStereo},
    {kCodecCodeOfIndex12, 12, kSixChannelBlockSize, EChannelRule::MonoStereoOrSix},
};

template <class TWriter>
CEncoderBase *NewWriter()
{
    return new (std::nothrow) TWriter();
}

// The encoder components take 44100 Hz stereo only.
constexpr UINT kComponentRate = QCONV_COMPONENT_SAMPLE_RATE;
constexpr UINT kComponentChannels = QCONV_COMPONENT_CHANNELS;
// The option words of the components' OpenOutput.
constexpr DWORD kTamoVexaOpenOption = 1;
constexpr DWORD kMp4OpenOption = 0x7FFFFFFF;

constexpr OutputFormatEntry kOutputFormats[] = {
    {.wFormatCode = QCONV_FORMAT_CODE_VEXA,
     .pfnNewWriter = NewWriter<CFormatVexa>,
     .codecCodes = {kCodecCodeOfIndex1, kCodecCodeOfIndex3},
     .nOnlyRate = kComponentRate,
     .nOnlyChannels = kComponentChannels,
     .dwOpenOption = kTamoVexaOpenOption},
    {.wFormatCode = QCONV_FORMAT_CODE_TAMO,
     .pfnNewWriter = NewWriter<CFormatTamo>,
     .codecCodes = {kCodecCodeOfIndex1, kCodecCodeOfIndex3},
     .eTamoInit = ETamoInit::WithoutMode,
     .nOnlyRate = kComponentRate,
     .nOnlyChannels = kComponentChannels,
     .dwOpenOption = kTamoVexaOpenOption},
    {.wFormatCode = QCONV_FORMAT_CODE_TAMO_MODE,
     .pfnNewWriter = NewWriter<CFormatTamo>,
     .codecCodes = {kCodecCodeOfIndex4, kCodecCodeOfIndex1, kCodecCodeOfIndex3, kCodecCodeOfIndex6, kCodecCodeOfIndex7},
     .eTamoInit = ETamoInit::ModeFromVariant,
     .nOnlyRate = kComponentRate,
     .nOnlyChannels = kComponentChannels,
     .dwOpenOption = kTamoVexaOpenOption},
    {.wFormatCode = QCONV_FORMAT_CODE_TAMO_MODE2,
     .pfnNewWriter = NewWriter<CFormatTamo>,
     .codecCodes = {kCodecCodeOfIndex4, kCodecCodeOfIndex1, kCodecCodeOfIndex3},
     .eTamoInit = ETamoInit::Mode2,
     .nOnlyRate = kComponentRate,
     .nOnlyChannels = kComponentChannels,
     .dwOpenOption = kTamoVexaOpenOption},
    {.wFormatCode = QCONV_FORMAT_CODE_HOST_PCM, .bGain = TRUE, .pTagClass = &CLSID_TagWriter1001},
    {.wFormatCode = QCONV_FORMAT_CODE_WAVE,
     .pfnNewWriter = NewWriter<CFormatWAV>,
     .codecCodes = {kCodecCodeOfIndex4},
     .bGain = TRUE,
     .pTagClass = &CLSID_TagWriter1002},
    {.wFormatCode = QCONV_FORMAT_CODE_MP4,
     .pfnNewWriter = NewWriter<CFormatMp4>,
     .codecCodes = {kCodecCodeOfIndex9, kCodecCodeOfIndex10},
     .nOnlyRate = kComponentRate,
     .nOnlyChannels = kComponentChannels,
     .dwOpenOption = kMp4OpenOption},
    {.wFormatCode = QCONV_FORMAT_CODE_FLAC,
     .pfnNewWriter = NewWriter<CFormatFLAC>,
     .codecCodes = {kCodecCodeOfIndex12}},
    {.wFormatCode = QCONV_FORMAT_CODE_HOST_TAGGED, .pTagClass = &CLSID_TagWriter2001},
};

// Every other format code: written by the host's encoder, no gain, no tag component.
constexpr OutputFormatEntry kHostEncodedFormat = {};

} // namespace

BOOL CCodecCodes::Contains(WORD wCodecCode) const
{
    const auto itEnd = m_awCodes.begin() + m_cCodes;
    return std::find(m_awCodes.begin(), itEnd, wCodecCode) != itEnd;
}

const CodecEntry *FindCodecEntry(WORD wCodecCode)
{
    const auto it = std::find_if(std::begin(kCodecs), std::end(kCodecs),
                                 [wCodecCode](const CodecEntry &row) { return row.wCodecCode == wCodecCode; });
    return it != std::end(kCodecs) ? &*it : nullptr;
}

BOOL AllowsChannelCount(UINT nCodecIndex, UINT nChannels)
{
    const auto it = std::find_if(std::begin(kCodecs), std::end(kCodecs),
                                 [nCodecIndex](const CodecEntry &row) { return row.nCodecIndex == nCodecIndex; });
    const EChannelRule eRule = it != std::end(kCodecs) ? it->eChannels : EChannelRule::MonoOrStereo;
    switch (eRule) {
    case EChannelRule::OneToEight: return nChannels >= 1 && nChannels <= QCONV_MAX_CHANNELS;
    case EChannelRule::MonoStereoOrSix: return nChannels == 1 || nChannels == 2 || nChannels == QCONV_SURROUND_CHANNELS;
    case EChannelRule::MonoOrStereo: break;
    }
    return nChannels == 1 || nChannels == 2;
}

const OutputFormatEntry &FindOutputFormat(WORD wFormatCode)
{
    const auto it =
        std::find_if(std::begin(kOutputFormats), std::end(kOutputFormats),
                     [wFormatCode](const OutputFormatEntry &row) { return row.wFormatCode == wFormatCode; });
    return it != std::end(kOutputFormats) ? *it : kHostEncodedFormat;
}

BOOL IsSupportedRate(UINT nRate)
{
    const auto itEnd = std::end(QCONV_SAMPLE_RATES);
    return std::find(std::begin(QCONV_SAMPLE_RATES), itEnd, nRate) != itEnd;
}
