// CMp4Encoder (CLSID_Mp4Encoder): AAC-LC through the MP4 core (codecs/mp4),
// in an .m4a file (codec index 9; the encoder's priming is recorded in the
// muxer's own edit list; the file identifier is a freeform metadata item) or
// an ADTS stream (codec index 10, with an ID3v2 tag in front that holds the
// file identifier). A stream without a frame cannot be written: its last
// Encode fails with E_FAIL.
#pragma once

#include <quarnel/components.h>

#include "bundled/common/encoder_object.h"
#include "codecs/mp4/mp4_core.h"

class CMp4Encoder final : public TEncoderObject<IMp4Encoder, IID_IMp4Encoder> {
public:
    static IUnknown *Create();

    STDMETHODIMP QueryInterface(REFIID riid, void **ppv) override;
    STDMETHODIMP InitEncoder(DWORD dwBitRate, DWORD dwCodecIndex, DWORD dwReserved) override;

private:
    CMp4Encoder() = default;
    std::unique_ptr<CEncoderCore> CreateCore(const CPcmFormat &format, const std::string &fileIdText) override;

    uint32_t m_nBitRate = 192000;
    bool m_bAdts = false;
};
