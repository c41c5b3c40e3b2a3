// The host's encoder factory for MP3 (IEncoderFactory with IEncoderCreator):
// lists the format values whose row in the format table names the MP3 encoder
// (mp3, VBR, and mp3cbr, CBR) and creates an MP3 encoder for the PCM shape of
// one conversion, handed back marshalled into a stream.
#pragma once

#include <quarnel/components.h>

#include <atomic>
#include <memory>
#include <utility>

#include "host/encoders/encoded_frames.h"
#include "host/encoders/mp3_settings.h"

class CMp3EncoderFactory final : public IEncoderFactory, public IEncoderCreator {
public:
    // A new factory with one reference, for PCM of the given shape; its
    // encoders add the frames of each file they complete to pFrames, when given.
    static CMp3EncoderFactory *Create(const CMp3Settings &settings, std::shared_ptr<CEncodedFrames> pFrames = {});

    STDMETHODIMP QueryInterface(REFIID riid, void **ppv) override;
    STDMETHODIMP_(ULONG) AddRef() override;
    STDMETHODIMP_(ULONG) Release() override;

    STDMETHODIMP Reserved3() override;
    STDMETHODIMP GetSupportedFormats(DWORD *pcFormats, DWORD **ppFormats) override;
    STDMETHODIMP CreateEncoder(DWORD dwFormat, DWORD dwBitRate, REFIID riid, IStream **ppStream) override;

private:
    CMp3EncoderFactory(const CMp3Settings &settings, std::shared_ptr<CEncodedFrames> pFrames)
        : m_settings(settings), m_pFrames(std::move(pFrames))
    {
    }
    ~CMp3EncoderFactory() = default;

    std::atomic<ULONG> m_cRef{1};
    CMp3Settings m_settings;
    std::shared_ptr<CEncodedFrames> m_pFrames;
};
