/*
 * Offers the MP3 rows of the shared format table and builds encoders for them. GetSupportedFormats
 * collects the values whose row names the MP3 encoder, and CreateEncoder accepts only values that
 * pass the same test. Each encoder gets the factory's settings and its pointer to the frame
 * record, so all encoders of one factory report to the same record. The caller receives a stream
 * holding the marshalled interface, not the encoder pointer.
 */
#include "host/encoders/mp3_encoder_factory.h"

#include <algorithm>
#include <new>
#include <utility>
#include <vector>

#include "host/encoders/mp3_encoder.h"
#include "host/options/output_formats.h"

namespace {

// The row of a value this factory encodes; null for any other.
const COutputFormat *Mp3FormatOfValue(DWORD dwFormat)
{
    const COutputFormat *format = FindFormatByValue(dwFormat);
    return format != nullptr && format->eEncoder == EHostEncoder::Mp3 ? format : nullptr;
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
    // Both bases derive from IUnknown, so one has to be picked; answering IUnknown through
    // IEncoderFactory every time keeps the pointer stable, which COM uses to compare identity.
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
    // The result is kept in a local because m_cRef is gone once the object deletes itself.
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
    std::vector<DWORD> formats;
    for (const COutputFormat &format : KnownOutputFormats()) {
        if (format.eEncoder == EHostEncoder::Mp3) {
            formats.push_back(format.dwValue);
        }
    }
    *ppFormats = static_cast<DWORD *>(CoTaskMemAlloc(formats.size() * sizeof(DWORD)));
    if (*ppFormats == nullptr) {
        return E_OUTOFMEMORY;
    }
    // The count, zero until now, is set only after the array is filled, so a failed allocation
    // leaves no count without an array. The caller frees the array with CoTaskMemFree.
    std::copy(formats.begin(), formats.end(), *ppFormats);
    *pcFormats = static_cast<DWORD>(formats.size());
    return S_OK;
}

STDMETHODIMP CMp3EncoderFactory::CreateEncoder(DWORD dwFormat, DWORD dwBitRate, REFIID riid, IStream **ppStream)
{
    if (ppStream == nullptr) {
        return E_POINTER;
    }
    *ppStream = nullptr;
    const COutputFormat *format = Mp3FormatOfValue(dwFormat);
    if (format == nullptr) {
        return E_INVALIDARG;
    }
    CMp3Encoder *pEncoder = CMp3Encoder::Create(m_settings, *format, dwBitRate, m_pFrames);
    if (pEncoder == nullptr) {
        return E_OUTOFMEMORY;
    }
    IUnknown *pUnknown = nullptr;
    HRESULT hr = pEncoder->QueryInterface(riid, reinterpret_cast<void **>(&pUnknown));
    if (SUCCEEDED(hr)) {
        hr = CoMarshalInterThreadInterfaceInStream(riid, pUnknown, ppStream);
        pUnknown->Release();
    }
    // Gives up the reference from Create. After a successful marshal the stream's own reference
    // keeps the encoder alive; after a failure nothing here holds it any more.
    pEncoder->Release();
    return hr;
}
