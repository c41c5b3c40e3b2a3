// CMp4Encoder (CLSID_Mp4Encoder): AAC-LC through libavcodec's own AAC encoder,
// muxed by libavformat into an .m4a file (codec index 9; the encoder's priming
// is recorded in an edit list; the file identifier is a freeform metadata item
// added once the file is closed) or an ADTS stream (codec index 10, with an
// ID3v2 tag in front that holds the file identifier). A stream without a
// frame cannot be written: its last Encode fails with E_FAIL.
#pragma once

#include <quarnel/components.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include "bundled/common/encoder_object.h"

class CMp4Encoder final : public TEncoderObject<IMp4Encoder, IID_IMp4Encoder> {
public:
    static IUnknown *Create();
    ~CMp4Encoder() override;

    STDMETHODIMP QueryInterface(REFIID riid, void **ppv) override;
    STDMETHODIMP InitEncoder(DWORD dwBitRate, DWORD dwCodecIndex, DWORD dwReserved) override;

private:
    CMp4Encoder() = default;
    HRESULT StartStream(const std::string &fileIdText) override;
    HRESULT EncodeFed() override;
    HRESULT EndStream() override;
    HRESULT CompleteFile(const std::string &filePath) override;
    HRESULT OpenCodec();
    HRESULT OpenMuxer(const std::string &fileIdText);
    HRESULT AllocateFrame();
    // Sends the filled part of the frame (none: the end of the stream) and writes the packets that result.
    HRESULT SendFrame(BOOL bEnd);
    HRESULT WritePackets();
    HRESULT Checked(int nResult) const;
    static int WriteBytes(void *pUser, uint8_t *pb, int cb);
    static int64_t SeekBytes(void *pUser, int64_t llOffset, int nWhence);

    int64_t m_nBitRate = 192000;
    BOOL m_bAdts = FALSE;
    std::string m_fileIdText;

    AVCodecContext *m_pCodec = nullptr;
    AVFormatContext *m_pMuxer = nullptr;
    AVStream *m_pStream = nullptr;
    AVFrame *m_pFrame = nullptr;
    AVPacket *m_pPacket = nullptr;
    int m_nFilled = 0;
    int64_t m_llNextPts = 0;
};
