// CoMarshalInterThreadInterfaceInStream and CoGetInterfaceAndReleaseStream,
// in-process: the stream carries a referenced pointer; there are no apartments
// and so no proxies.
#include "marshal_stream.h"

#include <algorithm>
#include <new>

// Takes over the caller's reference to pUnk without adding one.
CMarshalStream::CMarshalStream(REFIID riid, IUnknown *pUnk) : m_pUnk(pUnk)
{
    // The stream's content records what it carries: the interface id and the pointer.
    m_data.resize(sizeof(IID) + sizeof(pUnk));
    // These bytes are only a record. TakeInterface reads m_pUnk, so overwriting the data through
    // Write does not change which pointer is handed out.
    std::memcpy(m_data.data(), &riid, sizeof(IID));
    std::memcpy(m_data.data() + sizeof(IID), &pUnk, sizeof(pUnk));
}

// Releases the interface if nobody took it out of the stream.
CMarshalStream::~CMarshalStream()
{
    if (IUnknown *pUnk = TakeInterface()) {
        pUnk->Release();
    }
}

// Hands the reference over once: the swap leaves NULL behind, so a second call gets nothing and
// the destructor does not release a pointer that now belongs to someone else.
IUnknown *CMarshalStream::TakeInterface() { return m_pUnk.exchange(nullptr); }

STDMETHODIMP CMarshalStream::QueryInterface(REFIID riid, void **ppvObject)
{
    if (ppvObject == nullptr) {
        return E_POINTER;
    }
    // IID_QrtMarshalStream is how CoGetInterfaceAndReleaseStream recognises this class before
    // casting to it.
    if (riid == IID_IUnknown || riid == IID_ISequentialStream || riid == IID_IStream || riid == IID_QrtMarshalStream) {
        *ppvObject = static_cast<IStream *>(this);
        AddRef();
        return S_OK;
    }
    *ppvObject = nullptr;
    return E_NOINTERFACE;
}

STDMETHODIMP_(ULONG) CMarshalStream::AddRef() { return ++m_cRef; }

STDMETHODIMP_(ULONG) CMarshalStream::Release()
{
    // The count is kept in a local because m_cRef is gone after delete.
    const ULONG cRef = --m_cRef;
    if (cRef == 0) {
        delete this;
    }
    return cRef;
}

STDMETHODIMP CMarshalStream::Read(void *pv, ULONG cb, ULONG *pcbRead)
{
    if (pv == nullptr) {
        return STG_E_INVALIDFUNCTION;
    }
    // Seek may leave the position beyond the data, where the unsigned subtraction would wrap to a
    // huge size; at position 30 of 24 bytes, 0 is available.
    const size_t available = m_nPosition < m_data.size() ? m_data.size() - m_nPosition : 0;
    const auto n = static_cast<ULONG>(std::min<size_t>(cb, available));
    if (n > 0) {
        std::memcpy(pv, m_data.data() + m_nPosition, n);
        m_nPosition += n;
    }
    if (pcbRead != nullptr) {
        *pcbRead = n;
    }
    // A short read, including one at the end, is S_FALSE and not a failure.
    return n == cb ? S_OK : S_FALSE;
}

STDMETHODIMP CMarshalStream::Write(const void *pv, ULONG cb, ULONG *pcbWritten)
{
    if (pv == nullptr) {
        return STG_E_INVALIDFUNCTION;
    }
    // Data grows only when the write runs past its end; a gap left by an earlier Seek is filled
    // with zeros.
    if (m_data.size() < m_nPosition + cb) {
        m_data.resize(m_nPosition + cb);
    }
    if (cb > 0) {
        std::memcpy(m_data.data() + m_nPosition, pv, cb);
        m_nPosition += cb;
    }
    if (pcbWritten != nullptr) {
        *pcbWritten = cb;
    }
    return S_OK;
}

STDMETHODIMP CMarshalStream::Seek(LARGE_INTEGER dlibMove, DWORD dwOrigin, ULARGE_INTEGER *plibNewPosition)
{
    int64_t base = 0;
    if (dwOrigin == STREAM_SEEK_CUR) {
        base = static_cast<int64_t>(m_nPosition);
    } else if (dwOrigin == STREAM_SEEK_END) {
        base = static_cast<int64_t>(m_data.size());
    } else if (dwOrigin != STREAM_SEEK_SET) {
        return STG_E_INVALIDFUNCTION;
    }
    // base is subtracted from the limit, not added to the move, to avoid overflow. With base 24, a
    // move of -24 reaches the start and -25 is refused, leaving the position unchanged.
    if (dlibMove.QuadPart < -base || dlibMove.QuadPart > INT64_MAX - base) {
        return STG_E_INVALIDFUNCTION;
    }
    m_nPosition = static_cast<size_t>(base + dlibMove.QuadPart);
    if (plibNewPosition != nullptr) {
        plibNewPosition->QuadPart = m_nPosition;
    }
    return S_OK;
}

// The position is not adjusted; if it ends up beyond a shortened stream, Read returns 0 bytes.
STDMETHODIMP CMarshalStream::SetSize(ULARGE_INTEGER libNewSize)
{
    if (libNewSize.QuadPart > UINT32_MAX) {
        return E_OUTOFMEMORY;
    }
    m_data.resize(static_cast<size_t>(libNewSize.QuadPart));
    return S_OK;
}

STDMETHODIMP CMarshalStream::CopyTo(IStream *pstm, ULARGE_INTEGER cb, ULARGE_INTEGER *pcbRead,
                                    ULARGE_INTEGER *pcbWritten)
{
    if (pstm == nullptr) {
        return STG_E_INVALIDFUNCTION;
    }
    const size_t available = m_nPosition < m_data.size() ? m_data.size() - m_nPosition : 0;
    // Limited to what remains and to what a ULONG can count, so a very large cb copies the rest of
    // the stream.
    const auto n = static_cast<ULONG>(std::min<ULONGLONG>({cb.QuadPart, available, UINT32_MAX}));
    ULONG written = 0;
    const HRESULT hr = n > 0 ? pstm->Write(m_data.data() + m_nPosition, n, &written) : S_OK;
    m_nPosition += n;
    if (pcbRead != nullptr) {
        pcbRead->QuadPart = n;
    }
    if (pcbWritten != nullptr) {
        pcbWritten->QuadPart = written;
    }
    return hr;
}

// Writes go straight to m_data, so there is nothing left to commit.
STDMETHODIMP CMarshalStream::Commit(DWORD) { return S_OK; }

STDMETHODIMP CMarshalStream::Revert() { return S_OK; }

STDMETHODIMP CMarshalStream::LockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) { return STG_E_INVALIDFUNCTION; }

STDMETHODIMP CMarshalStream::UnlockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) { return STG_E_INVALIDFUNCTION; }

STDMETHODIMP CMarshalStream::Stat(STATSTG *pstatstg, DWORD)
{
    if (pstatstg == nullptr) {
        return STG_E_INVALIDFUNCTION;
    }
    *pstatstg = STATSTG{};
    pstatstg->type = 2; // STGTY_STREAM
    pstatstg->cbSize.QuadPart = m_data.size();
    return S_OK;
}

STDMETHODIMP CMarshalStream::Clone(IStream **ppstm)
{
    if (ppstm != nullptr) {
        *ppstm = nullptr;
    }
    return E_NOTIMPL;
}

extern "C" {

// The stream holds a reference to the interface, so the object stays alive until it is taken out
// or the stream is destroyed.
HRESULT CoMarshalInterThreadInterfaceInStream(REFIID riid, IUnknown *pUnk, IStream **ppStm)
{
    if (ppStm == nullptr || pUnk == nullptr) {
        return E_INVALIDARG;
    }
    *ppStm = nullptr;
    IUnknown *pItf = nullptr;
    // Asks for riid itself, so an unsupported interface fails here and not later in the receiving
    // thread.
    const HRESULT hr = pUnk->QueryInterface(riid, reinterpret_cast<void **>(&pItf));
    if (FAILED(hr)) {
        return hr;
    }
    auto *pStream = new (std::nothrow) CMarshalStream(riid, pItf);
    // On success the stream owns the reference in pItf; only when there is no stream must it be
    // released here.
    if (pStream == nullptr) {
        pItf->Release();
        return E_OUTOFMEMORY;
    }
    *ppStm = pStream;
    return S_OK;
}

// Uses up the caller's reference to pStm even when it fails, unless pStm is NULL, so the caller
// must not release the stream again.
HRESULT CoGetInterfaceAndReleaseStream(IStream *pStm, REFIID iid, void **ppv)
{
    if (pStm == nullptr) {
        return E_INVALIDARG;
    }
    IUnknown *pItf = nullptr;
    IStream *pOurs = nullptr;
    // Only a stream that answers to this id may be cast to CMarshalStream; a foreign one leaves
    // pItf NULL.
    if (SUCCEEDED(pStm->QueryInterface(IID_QrtMarshalStream, reinterpret_cast<void **>(&pOurs)))) {
        pItf = static_cast<CMarshalStream *>(pOurs)->TakeInterface();
        pOurs->Release();
    }
    pStm->Release();
    // Checked after the stream's release, so that a NULL ppv still consumes the stream and drops
    // the interface it carried.
    if (ppv == nullptr) {
        if (pItf != nullptr) {
            pItf->Release();
        }
        return E_INVALIDARG;
    }
    *ppv = nullptr;
    if (pItf == nullptr) {
        // A foreign stream gives E_INVALIDARG; one of ours whose interface was already taken gives
        // STG_E_READFAULT.
        return pOurs == nullptr ? E_INVALIDARG : STG_E_READFAULT;
    }
    // iid may differ from the id used for marshalling. The query adds the caller's reference, and
    // the stream's former one is then dropped.
    const HRESULT hr = pItf->QueryInterface(iid, ppv);
    pItf->Release();
    return hr;
}
}
