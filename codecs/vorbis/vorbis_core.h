// CVorbisCore: Ogg Vorbis through libvorbisenc and libogg, 1 to 8 channels in
// the Vorbis order (the core reorders from WAVE order), at any rate
// libvorbisenc has a mode for. Quality on the common -q scale (-1 to 10,
// libvorbisenc's quality times 10) or a managed bit rate: an average, or a
// hard limit (minimum = maximum). The last page's granule position is the
// number of frames written, so decoders end the stream exactly there. A
// stream without a frame holds one audio packet at granule position 0, as
// oggenc writes it: without it, some readers cannot open the file.
#pragma once

#include <ogg/ogg.h>
#include <vorbis/codec.h>

#include "codecs/common/codec_tags.h"
#include "codecs/common/encoder_core.h"

struct CVorbisSettings {
    CPcmFormat format;
    // -1 to 10 (-q); used when nBitRate is 0.
    float fQuality = 5.0f;
    // Bits per second of the whole stream; 0: quality mode.
    uint32_t nBitRate = 0;
    // With a bit rate: every block within it (minimum = maximum), not only the average.
    bool bHardLimit = false;
    CCodecTags tags;
    // Stored as the comment QUARNEL_FILE_ID and the source of the stream's serial number; empty: none.
    std::string fileIdText;
};

class CVorbisCore final : public CEncoderCore {
public:
    explicit CVorbisCore(CVorbisSettings settings);
    ~CVorbisCore() override;

    // Frames handed to the analysis buffer at a time.
    static constexpr uint32_t kChunkFrames = 1024;

private:
    bool CheckSettings() override;
    bool StartStream() override;
    bool EncodeFed() override;
    bool EndStream() override;
    void AbandonStream() override;
    bool InitCodec();
    bool AddComments();
    bool WriteHeaders();
    // Moves finished blocks through the encoder into pages and writes them.
    bool DrainPackets();
    bool WritePages(bool bFlush);

    CVorbisSettings m_settings;
    uint8_t m_abOrder[kMaxCoreChannels] = {};
    bool m_bCodecReady = false;
    vorbis_info m_info{};
    vorbis_comment m_comment{};
    vorbis_dsp_state m_dsp{};
    vorbis_block m_block{};
    ogg_stream_state m_stream{};
};
