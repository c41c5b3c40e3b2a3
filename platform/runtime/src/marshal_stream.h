// The in-process marshalling stream: an IStream over memory that carries one
// referenced interface pointer from CoMarshalInterThreadInterfaceInStream to
// CoGetInterfaceAndReleaseStream.
#pragma once

#include <atomic>
#include <vector>

#include <qrt/com.h>

// Private identity by which the runtime recognises its own marshalling streams.
QRT_DEFINE_GUID(IID_QrtMarshalStream, 0x6A3D0C41, 0x52E7, 0x4B1F, 0x9D, 0x20, 0x3C, 0x7E, 0x15, 0xA8, 0x64, 0xB2);

class CMarshalStream final : public IStream {
public:
    // Takes over one reference on pUnk, the interface marshalled for riid.
    CMarshalStream(REFIID riid, IUnknown *pUnk);

    // Hands out the carried reference (NULL once taken).
    IUnknown *TakeInterface();

    STDMETHODIMP QueryInterface(REFIID riid, void **ppvObject) override;
    STDMETHODIMP_(ULONG) AddRef() override;
    STDMETHODIMP_(ULONG) Release() override;

    STDMETHODIMP Read(void *pv, ULONG cb, ULONG *pcbRead) override;
    STDMETHODIMP Write(const void *pv, ULONG cb, ULONG *pcbWritten) override;
    STDMETHODIMP Seek(LARGE_INTEGER dlibMove, DWORD dwOrigin, ULARGE_INTEGER *plibNewPosition) override;
    STDMETHODIMP SetSize(ULARGE_INTEGER libNewSize) override;
    STDMETHODIMP CopyTo(IStream *pstm, ULARGE_INTEGER cb, ULARGE_INTEGER *pcbRead, ULARGE_INTEGER *pcbWritten) override;
    STDMETHODIMP Commit(DWORD grfCommitFlags) override;
    STDMETHODIMP Revert() override;
    STDMETHODIMP LockRegion(ULARGE_INTEGER libOffset, ULARGE_INTEGER cb, DWORD dwLockType) override;
    STDMETHODIMP UnlockRegion(ULARGE_INTEGER libOffset, ULARGE_INTEGER cb, DWORD dwLockType) override;
    STDMETHODIMP Stat(STATSTG *pstatstg, DWORD grfStatFlag) override;
    STDMETHODIMP Clone(IStream **ppstm) override;

private:
    ~CMarshalStream();

    std::atomic<ULONG> m_cRef{1};
    std::atomic<IUnknown *> m_pUnk;
    std::vector<BYTE> m_data;
    size_t m_nPosition = 0;
};
