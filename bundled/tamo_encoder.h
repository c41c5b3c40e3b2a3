// CTamoEncoder (CLSID_TamoEncoder): Ogg Opus through the Opus core
// (codecs/opus). The codec index gives the default bit rate, the mode VBR
// (1), constrained VBR (2) or CBR (3); the input rate (44100 Hz) is recorded
// in the header.
#pragma once

#include <quarnel/components.h>

#include "bundled/common/encoder_object.h"
#include "codecs/opus/opus_core.h"

class CTamoEncoder final : public TEncoderObject<ITamoFileId, IID_ITamoFileId> {
public:
    static IUnknown *Create();

    STDMETHODIMP QueryInterface(REFIID riid, void **ppv) override;
    STDMETHODIMP InitEncoder(DWORD dwBitRate, DWORD dwCodecIndex, DWORD dwReserved) override;
    STDMETHODIMP InitEncoderMode(DWORD dwBitRate, DWORD dwCodecIndex, DWORD dwReserved, DWORD dwMode) override;

private:
    CTamoEncoder() = default;
    std::unique_ptr<CEncoderCore> CreateCore(const CPcmFormat &format, const std::string &fileIdText) override;

    uint32_t m_nBitRate = 128000;
    OpusRateControl m_eRateControl = OpusRateControl::Vbr;
};
