/*
 * Answers which format values one kind of encoder serves and builds an encoder for one of them.
 * Both answers rest on the same test, that the format's row names m_eKind, so a value that is
 * listed can also be created. Each encoder gets a copy of the job's shape and settings and a share
 * in the one report. The two interfaces sit on one object with one reference count.
 */
#include "host/encoders/host_encoder_factory.h"

#include <algorithm>
#include <new>
#include <utility>
#include <vector>

#include "host/encoders/encoder_cores.h"
#include "host/encoders/host_encoder.h"
#include "host/options/output_formats.h"

CHostEncoderFactory *CHostEncoderFactory::Create(EHostEncoder eKind, const CHostEncoderJob &job,
                                                 std::shared_ptr<CHostEncoderReport> pReport)
{
    return new (std::nothrow) CHostEncoderFactory(eKind, job, std::move(pReport));
}

CHostEncoderFactory::CHostEncoderFactory(EHostEncoder eKind, const CHostEncoderJob &job,
                                         std::shared_ptr<CHostEncoderReport> pReport)
    : m_eKind(eKind), m_job(job), m_pReport(std::move(pReport))
{}

STDMETHODIMP CHostEncoderFactory::QueryInterface(REFIID riid, void **ppv)
{
    if (ppv == nullptr) {
        return E_POINTER;
    }
    // IUnknown is handed out through the IEncoderFactory base each time, because COM compares
    // objects by that pointer and the two bases have different addresses.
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

STDMETHODIMP_(ULONG) CHostEncoderFactory::AddRef() { return ++m_cRef; }

STDMETHODIMP_(ULONG) CHostEncoderFactory::Release()
{
    const ULONG cRef = --m_cRef;
    if (cRef == 0) {
        delete this;
    }
    return cRef;
}

STDMETHODIMP CHostEncoderFactory::Reserved3() { return E_NOTIMPL; }

STDMETHODIMP CHostEncoderFactory::GetSupportedFormats(DWORD *pcFormats, DWORD **ppFormats)
{
    if (pcFormats == nullptr || ppFormats == nullptr) {
        return E_POINTER;
    }
    *pcFormats = 0;
    std::vector<DWORD> formats;
    // Rows from both tables count, so an alternate format is offered beside the known ones.
    for (const std::span<const COutputFormat> rows : {KnownOutputFormats(), AlternateOutputFormats()}) {
        for (const COutputFormat &format : rows) {
            if (format.eEncoder == m_eKind) {
                formats.push_back(format.dwValue);
            }
        }
    }
    *ppFormats = static_cast<DWORD *>(CoTaskMemAlloc(formats.size() * sizeof(DWORD)));
    // The array comes from the COM task allocator because the caller frees it. The count is still
    // 0 here, so a failure never announces entries that do not exist.
    if (*ppFormats == nullptr) {
        return E_OUTOFMEMORY;
    }
    std::copy(formats.begin(), formats.end(), *ppFormats);
    *pcFormats = static_cast<DWORD>(formats.size());
    return S_OK;
}

STDMETHODIMP CHostEncoderFactory::CreateEncoder(DWORD dwFormat, DWORD dwBitRate, REFIID riid, IStream **ppStream)
{
    if (ppStream == nullptr) {
        return E_POINTER;
    }
    *ppStream = nullptr;
    const COutputFormat *format = FindFormatByValue(dwFormat);
    // A value that exists but belongs to another encoder is refused just like an unknown one.
    if (format == nullptr || format->eEncoder != m_eKind) {
        return E_INVALIDARG;
    }
    CEncoderSetup setup{format, m_job.shape, m_job.dwChannelMask, m_job.settings};
    // The bit rate of this call replaces the one in the job's settings; the job itself stays
    // unchanged for the next encoder.
    setup.settings.nBitRate = dwBitRate;
    std::unique_ptr<CHostEncoderCore> pCore = NewEncoderCore(m_eKind);
    // A missing core and a failed allocation of the encoder both end as E_OUTOFMEMORY below.
    CHostEncoder *pEncoder = pCore ? CHostEncoder::Create(std::move(pCore), setup, m_pReport) : nullptr;
    if (pEncoder == nullptr) {
        return E_OUTOFMEMORY;
    }
    IUnknown *pUnknown = nullptr;
    HRESULT hr = pEncoder->QueryInterface(riid, reinterpret_cast<void **>(&pUnknown));
    if (SUCCEEDED(hr)) {
        // The marshalled stream holds its own reference to the encoder, which the receiver takes
        // over when it unmarshals the interface. Both references held here can therefore go; if
        // marshalling or QueryInterface failed, the last Release destroys the encoder.
        hr = CoMarshalInterThreadInterfaceInStream(riid, pUnknown, ppStream);
        pUnknown->Release();
    }
    pEncoder->Release();
    return hr;
}
