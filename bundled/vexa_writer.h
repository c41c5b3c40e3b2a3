// CVexaWriter (CLSID_VexaWriter): Ogg Vorbis through libvorbisenc and libogg.
// A level picks a quality step; a bit rate is an average (codec index 1) or a
// hard limit (codec index 3). The last page's granule position is the number
// of frames encoded, so decoders end the stream exactly there.
#pragma once

#include <ogg/ogg.h>
#include <quarnel/components.h>
#include <vorbis/codec.h>

#include "bundled/common/encoder_object.h"

class CVexaWriter final : public TEncoderObject<IVexaFileId, IID_IVexaFileId> {
public:
    static IUnknown *Create();
    ~CVexaWriter() override;

    STDMETHODIMP QueryInterface(REFIID riid, void **ppv) override;
    STDMETHODIMP InitEncoderLevel(DWORD dwLevel, DWORD dwReserved) override;
    STDMETHODIMP InitEncoder(DWORD dwBitRate, DWORD dwCodecIndex, DWORD dwReserved) override;

private:
    CVexaWriter() = default;
    HRESULT StartStream(const std::string &fileIdText) override;
    HRESULT EncodeFed() override;
    HRESULT EndStream() override;
    HRESULT InitCodec();
    HRESULT WriteHeaders(const std::string &fileIdText);
    // Moves finished blocks through the encoder into pages and writes them.
    HRESULT DrainPackets();
    HRESULT WritePages(BOOL bFlush);

    float m_fQuality = 0.5f;
    long m_nBitRate = 0;
    BOOL m_bHardLimit = FALSE;

    BOOL m_bCodecReady = FALSE;
    vorbis_info m_Info{};
    vorbis_comment m_Comment{};
    vorbis_dsp_state m_Dsp{};
    vorbis_block m_Block{};
    ogg_stream_state m_Stream{};
};
