// Scripted doubles of the host objects behind the host-supplied encoder
// writer: the encoder factory (with its creator interface), which lists
// format values and hands out encoders marshalled into a stream, and the host
// encoder, which records its calls and writes every byte it is given to the
// file named in OpenFile.
#pragma once

#include <quarnel/components.h>

#include <cstdio>
#include <memory>
#include <vector>

#include "tests/components/call_journal.h"
#include "tests/components/double_object.h"

class CHostEncoderDouble : public TDoubleObject<TIid<IHostEncoder, IID_IHostEncoder>> {
public:
    explicit CHostEncoderDouble(std::shared_ptr<CCallJournal> pJournal);

    STDMETHODIMP InitEncoder(DWORD dwFlags) override;
    STDMETHODIMP Reserved4() override;
    STDMETHODIMP OpenFile(BSTR bstrPath, const ENCODER_PARAMS *pParams, DWORD cProperties,
                          const TAG_PROPERTY *pProperties, DWORD *pdwResult1, DWORD *pdwResult2,
                          BYTE **ppBlock) override;
    STDMETHODIMP Write(DWORD cbData, const BYTE *pbData) override;
    STDMETHODIMP WriteLast(DWORD cbData, const BYTE *pbData, DWORD dwFlags) override;
    STDMETHODIMP End(HRESULT hrEnd) override;

private:
    ~CHostEncoderDouble() override;
    HRESULT Append(const BYTE *pbData, DWORD cbData);

    std::shared_ptr<CCallJournal> m_pJournal;
    FILE *m_pFile = nullptr;
};

class CEncoderFactoryDouble
    : public TDoubleObject<TIid<IEncoderFactory, IID_IEncoderFactory>, TIid<IEncoderCreator, IID_IEncoderCreator>> {
public:
    CEncoderFactoryDouble(std::shared_ptr<CCallJournal> pJournal, std::vector<DWORD> formats);

    STDMETHODIMP Reserved3() override;
    STDMETHODIMP GetSupportedFormats(DWORD *pcFormats, DWORD **ppFormats) override;
    STDMETHODIMP CreateEncoder(DWORD dwFormat, DWORD dwBitRate, REFIID riid, IStream **ppStream) override;

    IUnknown *Unknown() { return static_cast<IEncoderFactory *>(this); }

private:
    std::shared_ptr<CCallJournal> m_pJournal;
    std::vector<DWORD> m_formats;
};
