// The MP3 encoder the host hands to the converter (IHostEncoder), on LAME.
// OpenFile appends to what the converter's tag step left in the file (an
// ID3v2 tag, or nothing); LAME's first frame there is a placeholder that End
// replaces by the Xing/Info frame with the LAME tag, so that players seek in
// VBR files and trim the encoder delay and padding (gapless playback). An
// MP3 stream cannot be empty (LAME would write a frame of silence that readers
// refuse): WriteLast fails when no frame came.
#pragma once

#include <quarnel/components.h>

#include <lame/lame.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "host/encoders/encoded_frames.h"
#include "host/encoders/mp3_settings.h"
#include "host/options/output_formats.h"

class CMp3Encoder final : public IHostEncoder {
public:
    // A new encoder with one reference for the format's row: CBR at nBitRate
    // (bits per second, 0 for the default) where the row takes MPEG bit rates,
    // else VBR at settings.nQuality. WriteLast adds the frames of the file to
    // pFrames, when given.
    static CMp3Encoder *Create(const CMp3Settings &settings, const COutputFormat &format, DWORD nBitRate,
                               std::shared_ptr<CEncodedFrames> pFrames);

    STDMETHODIMP QueryInterface(REFIID riid, void **ppv) override;
    STDMETHODIMP_(ULONG) AddRef() override;
    STDMETHODIMP_(ULONG) Release() override;

    STDMETHODIMP InitEncoder(DWORD dwFlags) override;
    STDMETHODIMP Reserved4() override;
    STDMETHODIMP OpenFile(BSTR bstrPath, const ENCODER_PARAMS *pParams, DWORD cProperties,
                          const TAG_PROPERTY *pProperties, DWORD *pdwResult1, DWORD *pdwResult2,
                          BYTE **ppBlock) override;
    STDMETHODIMP Write(DWORD cbData, const BYTE *pbData) override;
    STDMETHODIMP WriteLast(DWORD cbData, const BYTE *pbData, DWORD dwFlags) override;
    STDMETHODIMP End(HRESULT hrEnd) override;

private:
    CMp3Encoder(const CMp3Settings &settings, const COutputFormat &format, DWORD nBitRate,
                std::shared_ptr<CEncodedFrames> pFrames);
    ~CMp3Encoder();

    HRESULT ConfigureLame();
    // Encodes whole frames of the carried bytes and pbData; keeps a partial frame for the next call.
    HRESULT EncodeBytes(DWORD cbData, const BYTE *pbData);
    HRESULT EncodeFrames(const BYTE *pbFrames, int nFrames);
    HRESULT WriteOut(int cbEncoded);
    HRESULT WriteLameTag();
    void CloseFile();

    std::atomic<ULONG> m_cRef{1};
    CMp3Settings m_settings;
    const COutputFormat &m_format; // a row of the format table
    DWORD m_nBitRate;
    std::shared_ptr<CEncodedFrames> m_pFrames;
    ULONGLONG m_nFramesEncoded = 0;
    lame_t m_pLame = nullptr;
    int m_fd = -1;
    int64_t m_llAudioOffset = 0; // where the placeholder frame starts: after the tag step's ID3v2 tag
    bool m_bFlushed = false;
    size_t m_cbFrame;
    std::vector<BYTE> m_carry; // a partial PCM frame between calls
    size_t m_cbCarry = 0;
    std::vector<int> m_left;
    std::vector<int> m_right;
    std::vector<unsigned char> m_mp3;
};
