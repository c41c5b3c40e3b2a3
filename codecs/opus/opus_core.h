// COpusCore: Ogg Opus through libopusenc. 1 or 2 channels use channel mapping
// family 0, 3 to 8 family 1 (the Vorbis order; the core reorders from WAVE
// order). Any input rate: libopusenc resamples to 48 kHz itself; the header's
// original rate is the source's (nSourceRate), which may differ from the
// rate fed when the caller resampled already. libopusenc writes the pre-skip
// and the last granule position, so decoders give back exactly the frames
// written; a stream without a frame holds its headers and ends at the
// pre-skip.
#pragma once

#include <opus/opusenc.h>

#include <vector>

#include "codecs/common/codec_tags.h"
#include "codecs/common/encoder_core.h"

enum class OpusRateControl { Vbr, ConstrainedVbr, Cbr };

struct COpusSettings {
    CPcmFormat format;
    // The rate of the source before any resampling, stored in the header; 0: format.nRate.
    uint32_t nSourceRate = 0;
    // Bits per second, 6000 to 256000 per channel; 0: the default (DefaultOpusBitRate).
    uint32_t nBitRate = 0;
    OpusRateControl eRateControl = OpusRateControl::Vbr;
    CCodecTags tags;
    // Stored as the comment QUARNEL_FILE_ID and the source of the stream's serial number; empty: none.
    std::string fileIdText;
};

// The command-line Opus encoder's rule at the bundled component's stereo
// rate: 64 kbit/s for each mono stream and 128 kbit/s for each coupled pair
// (that is, 64 kbit/s per channel: 128k stereo, 384k for 5.1, 512k for 7.1),
// lowered for sources below 44.1 kHz by its factor (kHz + 16) / 64 (16 kHz: 33/64).
uint32_t DefaultOpusBitRate(uint32_t nChannels, uint32_t nSourceRate);

class COpusCore final : public CEncoderCore {
public:
    explicit COpusCore(COpusSettings settings);
    ~COpusCore() override;

    // Frames converted and handed to the encoder at a time.
    static constexpr uint32_t kChunkFrames = 1024;

private:
    bool CheckSettings() override;
    bool StartStream() override;
    bool EncodeFed() override;
    bool EndStream() override;
    void AbandonStream() override;
    OggOpusComments *MakeComments();
    bool ApplySettings();
    // A failed libopusenc call (nResult) as the core's failure.
    bool FailWith(int nResult, const char *pszStep);
    bool SourceRateDiffers() const;
    static int WritePage(void *pUser, const unsigned char *pb, opus_int32 cb);
    static int ClosePages(void *pUser);
    int PatchedFirstPage(const unsigned char *pb, opus_int32 cb);

    COpusSettings m_settings;
    uint8_t m_abOrder[kMaxCoreChannels] = {};
    OggOpusEnc *m_pEncoder = nullptr;
    bool m_bFirstPageWritten = false;
    float m_afFrames[kChunkFrames * kMaxCoreChannels] = {};
};
