#include "host/encoders/mp3_encoder_factory.h"

#include <array>
#include <new>
#include <utility>

#include "host/encoders/mp3_encoder.h"

namespace {

constexpr std::array<DWORD, 2> kFormats = {(kMp3FormatCode << 16) | kMp3CodecVbr, (kMp3FormatCode << 16) | kMp3CodecCbr};

bool IsListed(DWORD dwFormat)
{
    for (const DWORD dwListed : kFormats) {
        if (dwListed == dwFormat) {
            return true;
        }
    }
    return false;
}

} // namespace

CMp3EncoderFactory *CMp3EncoderFactory::Create(const CMp3Settings &settings, std::shared_ptr<CEncodedFrames> pFrames)
{
    return new (std::nothrow) CMp3EncoderFactory(settings, std::move(pFrames));
}

STDMETHODIMP CMp3EncoderFactory::QueryInterface(REFIID riid, void **ppv)
{
    if (ppv == nullptr) {
        return E_POINTER;
    }
    if (riid == IID_IUnknown || riid == IID_IEncoderFactory) {
        *ppv = static_cast<IEncoderFactory *>(this);
    } else if (riid == IID_IEncoderCreator) {
        *ppv = static_cast<IEncoderCreator *>(this);
    } else {
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    AddRef();
    return S_OK;
}

STDMETHODIMP_(ULONG) CMp3EncoderFactory::AddRef() { return ++m_cRef; }

STDMETHODIMP_(ULONG) CMp3EncoderFactory::Release()
{
    const ULONG cRef = --m_cRef;
    if (cRef == 0) {
        delete this;
    }
    return cRef;
}

STDMETHODIMP CMp3EncoderFactory::Reserved3() { return E_NOTIMPL; }

STDMETHODIMP CMp3EncoderFactory::GetSupportedFormats(DWORD *pcFormats, DWORD **ppFormats)
{
    if (pcFormats == nullptr || ppFormats == nullptr) {
        return E_POINTER;
    }
    *pcFormats = 0;
    *ppFormats = static_cast<DWORD *>(CoTaskMemAlloc(sizeof(kFormats)));
    if (*ppFormats == nullptr) {
        return E_OUTOFMEMORY;
    }
    for (size_t i = 0; i < kFormats.size(); ++i) {
        (*ppFormats)[i] = kFormats[i];
    }
    *pcFormats = static_cast<DWORD>(kFormats.size());
    return S_OK;
}

STDMETHODIMP CMp3EncoderFactory::CreateEncoder(DWORD dwFormat, DWORD dwBitRate, REFIID riid, IStream **ppStream)
{
    if (ppStream == nullptr) {
        return E_POINTER;
    }
    *ppStream = nullptr;
    if (!IsListed(dwFormat)) {
        return E_INVALIDARG;
    }
    CMp3Encoder *pEncoder = CMp3Encoder::Create(m_settings, dwFormat & 0xFFFF, dwBitRate, m_pFrames);
    if (pEncoder == nullptr) {
        return E_OUTOFMEMORY;
    }
    IUnknown *pUnknown = nullptr;
    HRESULT hr = pEncoder->QueryInterface(riid, reinterpret_cast<void **>(&pUnknown));
    if (SUCCEEDED(hr)) {
        hr = CoMarshalInterThreadInterfaceInStream(riid, pUnknown, ppStream);
        pUnknown->Release();
    }
    pEncoder->Release();
    return hr;
}
