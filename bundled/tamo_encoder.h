// CTamoEncoder (CLSID_TamoEncoder): Ogg Opus through libopusenc. The codec
// index gives the default bit rate, the mode VBR (1), constrained VBR (2) or
// CBR (3). libopusenc writes the pre-skip and the final granule position, so
// decoders give back exactly the frames encoded; the input rate (44100 Hz) is
// recorded in the header.
#pragma once

#include <opus/opusenc.h>
#include <quarnel/components.h>

#include "bundled/common/encoder_object.h"

class CTamoEncoder final : public TEncoderObject<ITamoFileId, IID_ITamoFileId> {
public:
    static IUnknown *Create();
    ~CTamoEncoder() override;

    STDMETHODIMP QueryInterface(REFIID riid, void **ppv) override;
    STDMETHODIMP InitEncoder(DWORD dwBitRate, DWORD dwCodecIndex, DWORD dwReserved) override;
    STDMETHODIMP InitEncoderMode(DWORD dwBitRate, DWORD dwCodecIndex, DWORD dwReserved, DWORD dwMode) override;

    // Frames converted and handed to the encoder at a time.
    static constexpr UINT kChunkFrames = 1024;

private:
    CTamoEncoder() = default;
    HRESULT StartStream(const std::string &fileIdText) override;
    HRESULT EncodeFed() override;
    HRESULT EndStream() override;
    HRESULT ApplySettings();
    // The result of a libopusenc call, or the file's failure when a write failed in it.
    HRESULT Checked(int nResult) const;
    static int WritePage(void *pUser, const unsigned char *pb, opus_int32 cb);
    static int ClosePages(void *pUser);

    opus_int32 m_nBitRate = 128000;
    DWORD m_dwMode = 1;
    OggOpusEnc *m_pEncoder = nullptr;
    float m_afFrames[kChunkFrames * CPcmUnpacker::kChannels] = {};
};
