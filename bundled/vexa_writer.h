// CVexaWriter (CLSID_VexaWriter): Ogg Vorbis through the Vorbis core
// (codecs/vorbis). A level picks a quality step; a bit rate is an average
// (codec index 1) or a hard limit (codec index 3).
#pragma once

#include <quarnel/components.h>

#include "bundled/common/encoder_object.h"
#include "codecs/vorbis/vorbis_core.h"

class CVexaWriter final : public TEncoderObject<IVexaFileId, IID_IVexaFileId> {
public:
    static IUnknown *Create();

    STDMETHODIMP QueryInterface(REFIID riid, void **ppv) override;
    STDMETHODIMP InitEncoderLevel(DWORD dwLevel, DWORD dwReserved) override;
    STDMETHODIMP InitEncoder(DWORD dwBitRate, DWORD dwCodecIndex, DWORD dwReserved) override;

private:
    CVexaWriter() = default;
    std::unique_ptr<CEncoderCore> CreateCore(const CPcmFormat &format, const std::string &fileIdText) override;

    float m_fQuality = 5.0f;
    uint32_t m_nBitRate = 0;
    bool m_bHardLimit = false;
};
