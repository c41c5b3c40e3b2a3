#include "filter/dump.h"

#include <new>

#include "filter/dump_filter.h"
#include "pin/dump_input_pin.h"

CUnknown *CALLBACK CreateDumpObject(LPUNKNOWN pUnkOuter, HRESULT *phr)
{
    CDump *pDump = new (std::nothrow) CDump(pUnkOuter, phr);
    if (pDump == nullptr) {
        *phr = E_OUTOFMEMORY;
    }
    return pDump;
}

// A failure that the filter or pin constructor stores in *phr is left for the
// class factory, which then deletes the object; the destructor copes with a
// missing pin or filter.
CDump::CDump(LPUNKNOWN pUnk, HRESULT *phr)
    : CUnknown(nullptr, pUnk), m_pFilterObj(nullptr), m_pInputPin(nullptr), m_pPassThru(nullptr),
      m_hOutFile(INVALID_HANDLE_VALUE), m_pszOutFileName(nullptr)
{
    m_pFilterObj = new (std::nothrow) CDumpFilter(this, GetOwner(), &m_csFilter, phr);
    if (m_pFilterObj == nullptr) {
        *phr = E_OUTOFMEMORY;
        return;
    }
    m_pInputPin = new (std::nothrow) CDumpInputPin(this, GetOwner(), m_pFilterObj, &m_csFilter, &m_csReceive, phr);
    if (m_pInputPin == nullptr) {
        *phr = E_OUTOFMEMORY;
    }
}

// Writing is finished before the pin that holds the writer goes away.
CDump::~CDump()
{
    if (m_pInputPin != nullptr) {
        EndWriting();
    }
    CloseOutputFile();
    delete m_pInputPin;
    m_pInputPin = nullptr;
    delete m_pFilterObj;
    m_pFilterObj = nullptr;
    delete m_pPassThru;
    m_pPassThru = nullptr;
    delete[] m_pszOutFileName;
    m_pszOutFileName = nullptr;
}

BOOL CDump::IsControlInterface(REFIID riid)
{
    static const IID *const kControlIids[] = {&IID_IQuarnelConv2, &IID_IQuarnelConv3, &IID_IQuarnelConv4,
                                              &IID_IQuarnelConv5, &IID_IQuarnelConv6, &IID_IQuarnelConv7,
                                              &IID_IQuarnelConv8, &IID_IQuarnelConv9, &IID_IQuarnelConv10};
    for (const IID *pIid : kControlIids) {
        if (IsEqualIID(riid, *pIid)) {
            return TRUE;
        }
    }
    return FALSE;
}

// Holds the filter lock for the whole routing, so that two threads asking at
// once for a position interface create one pass-through object.
STDMETHODIMP CDump::NonDelegatingQueryInterface(REFIID riid, void **ppv)
{
    CheckPointer(ppv, E_POINTER);
    CAutoLock lock(&m_csFilter);
    if (IsEqualIID(riid, IID_IFileSinkFilter)) {
        return GetInterface(static_cast<IFileSinkFilter *>(this), ppv);
    }
    if (IsControlInterface(riid)) {
        return GetInterface(static_cast<IQuarnelConv10 *>(this), ppv);
    }
    if (m_pFilterObj != nullptr &&
        (IsEqualIID(riid, IID_IBaseFilter) || IsEqualIID(riid, IID_IMediaFilter) || IsEqualIID(riid, IID_IPersist))) {
        return m_pFilterObj->NonDelegatingQueryInterface(riid, ppv);
    }
    if (IsEqualIID(riid, IID_IMediaPosition) || IsEqualIID(riid, IID_IMediaSeeking)) {
        return GetPassThruInterface(riid, ppv);
    }
    return CUnknown::NonDelegatingQueryInterface(riid, ppv);
}

// Creates the pass-through on first use; one that reports a failure is not kept.
HRESULT CDump::GetPassThruInterface(REFIID riid, void **ppv)
{
    if (m_pPassThru == nullptr) {
        HRESULT hr = S_OK;
        IPin *pPin = m_pInputPin;
        m_pPassThru = new (std::nothrow) CPosPassThru(nullptr, GetOwner(), &hr, pPin);
        if (m_pPassThru == nullptr) {
            return E_OUTOFMEMORY;
        }
        if (FAILED(hr)) {
            delete m_pPassThru;
            m_pPassThru = nullptr;
            return hr;
        }
    }
    return m_pPassThru->NonDelegatingQueryInterface(riid, ppv);
}
