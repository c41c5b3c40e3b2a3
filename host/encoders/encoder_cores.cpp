/*
 * Maps each host encoder kind to its name, its factory and a test of the channel layouts it can
 * store. The public functions look the kind up in kCores and act on the row found. MP3 and FLAC
 * have host cores of their own; the other kinds go through CCodecCoreAdapter, whose maker function
 * translates the host's setup into the codec's settings when the stream is opened.
 */
#include "host/encoders/encoder_cores.h"

#include <algorithm>
#include <iterator>
#include <new>
#include <utility>

#include "codecs/common/channel_map.h"
#include "codecs/mp4/mp4_layouts.h"
#include "codecs/opus/opus_core.h"
#include "codecs/sndfile/sndfile_core.h"
#include "codecs/vorbis/vorbis_core.h"
#include "host/encoders/codec_core_adapter.h"
#include "host/encoders/flac_core.h"
#include "host/encoders/mp4_core_module.h"
#include "host/encoders/mp3_core.h"
#include "host/encoders/sndfile_tags.h"

namespace {

struct CEncoderCoreRow {
    EHostEncoder eKind;
    const char *pszName;
    CHostEncoderCore *(*pfnNew)();
    // Whether it stores a layout of more than two channels (a WAVE mask); null: any.
    bool (*pfnHoldsLayout)(uint32_t nChannels, uint32_t dwMask) = nullptr;
};

// With nothrow, a lack of memory gives null, as NewEncoderCore promises, instead of an exception.
template <typename TCore>
CHostEncoderCore *NewCore()
{
    return new (std::nothrow) TCore();
}

CPcmFormat PcmFormatOf(const CEncoderSetup &setup)
{
    return {setup.shape.nRate, setup.shape.nChannels, setup.shape.nBits, setup.dwChannelMask};
}

OpusRateControl OpusRateControlOf(EOpusRateControl eRateControl)
{
    switch (eRateControl) {
    case EOpusRateControl::ConstrainedVbr: return OpusRateControl::ConstrainedVbr;
    case EOpusRateControl::HardCbr: return OpusRateControl::Cbr;
    // Vbr leaves the switch for the return below, which also catches a value outside the
    // enumerators.
    case EOpusRateControl::Vbr: break;
    }
    return OpusRateControl::Vbr;
}

// The error parameter is unused: null here can only mean that memory is short, which is the text
// the adapter presets.
std::unique_ptr<CEncoderCore> MakeOpusCore(const CEncoderSetup &setup, std::string *)
{
    COpusSettings settings;
    settings.format = PcmFormatOf(setup);
    settings.nSourceRate = setup.settings.nSourceRate;
    settings.nBitRate = setup.settings.nBitRate;
    settings.eRateControl = OpusRateControlOf(setup.settings.eOpusRateControl);
    settings.fileIdText = setup.settings.fileIdText;
    return std::unique_ptr<CEncoderCore>(new (std::nothrow) COpusCore(std::move(settings)));
}

// Takes only the PCM format from the setup; bit rate and file id are not passed on. pError goes
// along because NewMp4Core can have a reason of its own for failing.
std::unique_ptr<CEncoderCore> MakeAlacCore(const CEncoderSetup &setup, std::string *pError)
{
    CMp4Settings settings;
    settings.format = PcmFormatOf(setup);
    settings.eCodec = Mp4Codec::AlacM4a;
    return NewMp4Core(std::move(settings), pError);
}

std::unique_ptr<CEncoderCore> MakeSndfileCore(const CEncoderSetup &setup, std::string *)
{
    CSndfileSettings settings;
    settings.format = PcmFormatOf(setup);
    // The container comes from the format's row, so pFormat must not be null for this encoder.
    settings.eContainer = SndfileContainerOf(*setup.pFormat);
    settings.tags = setup.settings.tags;
    return std::unique_ptr<CEncoderCore>(new (std::nothrow) CSndfileCore(settings));
}

std::unique_ptr<CEncoderCore> MakeVorbisCore(const CEncoderSetup &setup, std::string *)
{
    CVorbisSettings settings;
    settings.format = PcmFormatOf(setup);
    // The host's quality is a whole number, so fractional Vorbis qualities cannot be asked for.
    // Quality and bit rate are both handed over; choosing between them is not done here.
    settings.fQuality = static_cast<float>(setup.settings.nQuality);
    settings.nBitRate = setup.settings.nBitRate;
    settings.fileIdText = setup.settings.fileIdText;
    return std::unique_ptr<CEncoderCore>(new (std::nothrow) CVorbisCore(std::move(settings)));
}

// .m4a (with its exact length) or ADTS, by the row's format code.
std::unique_ptr<CEncoderCore> MakeAacCore(const CEncoderSetup &setup, std::string *pError)
{
    CMp4Settings settings;
    settings.format = PcmFormatOf(setup);
    // One encoder kind serves both containers, so the row decides; pFormat must be set here too.
    settings.eCodec = setup.pFormat->FormatCode() == kFormatCodeHostAdts ? Mp4Codec::AacAdts : Mp4Codec::AacM4a;
    settings.nBitRate = setup.settings.nBitRate;
    settings.fileIdText = setup.settings.fileIdText;
    return NewMp4Core(std::move(settings), pError);
}

// Binds the codec as a template argument, which leaves a plain function of the two parameters that
// pfnHoldsLayout takes.
template <Mp4Codec eCodec>
bool HoldsMp4Layout(uint32_t nChannels, uint32_t dwMask)
{
    return Mp4HoldsLayout(eCodec, nChannels, dwMask);
}

// The maker is a template argument because pfnNew takes no parameters. Only the adapter is created
// here; the codec's core follows in its Open.
template <CodecCoreMaker pfnMake>
CHostEncoderCore *NewAdapter()
{
    return new (std::nothrow) CCodecCoreAdapter(pfnMake);
}

// Rows are found by eKind, so their order does not matter. A row without a layout function accepts
// any layout. The Aac row tests the M4a layouts for ADTS output as well, since the kind does not
// tell the two apart.
constexpr CEncoderCoreRow kCores[] = {
    {EHostEncoder::Mp3, "MP3", NewCore<CMp3Core>},
    {EHostEncoder::Flac, "FLAC", NewCore<CFlacCore>},
    {EHostEncoder::Opus, "Opus", NewAdapter<MakeOpusCore>, VorbisOrderHolds},
    {EHostEncoder::Alac, "ALAC", NewAdapter<MakeAlacCore>, HoldsMp4Layout<Mp4Codec::AlacM4a>},
    {EHostEncoder::Vorbis, "Vorbis", NewAdapter<MakeVorbisCore>, VorbisOrderHolds},
    {EHostEncoder::Aac, "AAC", NewAdapter<MakeAacCore>, HoldsMp4Layout<Mp4Codec::AacM4a>},
    {EHostEncoder::Sndfile, "libsndfile", NewAdapter<MakeSndfileCore>},
};

// Null for a kind without a row, which each caller must handle.
const CEncoderCoreRow *FindRow(EHostEncoder eKind)
{
    const auto it = std::find_if(std::begin(kCores), std::end(kCores),
                                 [eKind](const CEncoderCoreRow &row) { return row.eKind == eKind; });
    return it != std::end(kCores) ? &*it : nullptr;
}

} // namespace

std::unique_ptr<CHostEncoderCore> NewEncoderCore(EHostEncoder eKind)
{
    const CEncoderCoreRow *row = FindRow(eKind);
    return std::unique_ptr<CHostEncoderCore>(row != nullptr ? row->pfnNew() : nullptr);
}

const char *EncoderName(EHostEncoder eKind)
{
    const CEncoderCoreRow *row = FindRow(eKind);
    return row != nullptr ? row->pszName : nullptr;
}

bool HostEncoderHoldsLayout(EHostEncoder eKind, DWORD nChannels, DWORD dwMask)
{
    const CEncoderCoreRow *row = FindRow(eKind);
    // The order matters: the null tests guard the call, and one or two channels pass without
    // asking the codec, whatever their mask. A kind without a row refuses nothing.
    return row == nullptr || row->pfnHoldsLayout == nullptr || nChannels <= 2 || row->pfnHoldsLayout(nChannels, dwMask);
}
