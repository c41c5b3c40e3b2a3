// CMp4Core: libavcodec's own AAC-LC encoder, muxed by libavformat into an
// .m4a file or an ADTS stream, or its ALAC encoder (16 or 24 bits, lossless)
// in an .m4a file.
//
// Channels: AAC takes the layouts of the AAC channel configurations (mono,
// stereo, 3.0, 4.0 FL FR FC BC, 5.0, 5.1, 7.1), ALAC those of its own (the
// same up to 5.1, then 6.1 FL FR FC LFE BL BR BC and 7.1(wide) FL FR FC LFE
// BL BR FLC FRC); a side pair stands in for a back pair. Rates: AAC 7350 to
// 96000 Hz (the encoder's list), ALAC any.
//
// In .m4a, the encoder's priming is hidden by an edit list; with
// bExactLength its times are in samples (the movie's time scale is the rate),
// so it ends on the last frame written, and AAC gets an iTunSMPB item with
// priming, padding and length. The file identifier is a freeform item,
// added (with TagLib) once the muxer has finished the file; ADTS holds it in
// an ID3v2 tag in front. A stream without a frame cannot be written (no
// reader opens such a file): Finish fails with CodecFailure::Empty.
#pragma once

#include <string>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include "codecs/common/encoder_core.h"
#include "codecs/mp4/mp4_settings.h"

class CMp4Core final : public CEncoderCore {
public:
    explicit CMp4Core(CMp4Settings settings);
    ~CMp4Core() override;

private:
    bool CheckSettings() override;
    bool StartStream() override;
    bool EncodeFed() override;
    bool EndStream() override;
    void AbandonStream() override;
    bool IsAac() const { return m_settings.eCodec != Mp4Codec::AlacM4a; }
    bool IsM4a() const { return m_settings.eCodec != Mp4Codec::AacAdts; }
    bool CheckRate();
    bool CheckLayout();
    bool OpenCodec();
    bool OpenMuxer();
    bool AllocateFrame();
    template <class T>
    void FillFrame();
    // Sends the filled part of the frame (none: the end of the stream) and writes the packets that result.
    bool SendFrame(bool bEnd);
    bool WritePackets();
    bool StoreItems();
    // A libav call's result: false (and failed) for a failure or a failed write.
    bool Check(int nResult, const char *pszStep);
    static int WriteBytes(void *pUser, uint8_t *pb, int cb);
    static int64_t SeekBytes(void *pUser, int64_t llOffset, int nWhence);

    CMp4Settings m_settings;
    uint8_t m_abOrder[kMaxCoreChannels] = {};
    uint32_t m_dwLayout = 0;

    AVCodecContext *m_pCodec = nullptr;
    AVFormatContext *m_pMuxer = nullptr;
    AVStream *m_pStream = nullptr;
    AVFrame *m_pFrame = nullptr;
    AVPacket *m_pPacket = nullptr;
    int m_nFilled = 0;
    int64_t m_llNextPts = 0;
    uint64_t m_nPackets = 0;
};
