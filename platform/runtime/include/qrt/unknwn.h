// The core COM interfaces: IUnknown, IClassFactory, IStream, IDispatch, IPersist.
#pragma once

#include "wintypes.h"

QRT_DEFINE_GUID(IID_IUnknown, 0x00000000, 0x0000, 0x0000, 0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46);
QRT_DEFINE_GUID(IID_IClassFactory, 0x00000001, 0x0000, 0x0000, 0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46);
QRT_DEFINE_GUID(IID_IStream, 0x0000000C, 0x0000, 0x0000, 0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46);
QRT_DEFINE_GUID(IID_ISequentialStream, 0x0C733A30, 0x2A1C, 0x11CE, 0xAD, 0xE5, 0x00, 0xAA, 0x00, 0x44, 0x77, 0x3D);
QRT_DEFINE_GUID(IID_IDispatch, 0x00020400, 0x0000, 0x0000, 0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46);
QRT_DEFINE_GUID(IID_IPersist, 0x0000010C, 0x0000, 0x0000, 0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46);

// Interfaces are abstract classes without virtual destructors, so that their
// virtual tables hold exactly the methods in declaration order, as COM
// requires. Each has a protected non-virtual destructor (QRT_INTERFACE_DTOR):
// an interface pointer is released, never deleted.
#define QRT_INTERFACE_DTOR(name)                                                                                       \
protected:                                                                                                             \
    ~name() = default

struct IUnknown {
    virtual HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void **ppvObject) = 0;
    virtual ULONG STDMETHODCALLTYPE AddRef() = 0;
    // In TComObject the count starts at 1 and the call that brings it to 0 deletes the object, so
    // the pointer must not be used after the caller's last Release.
    virtual ULONG STDMETHODCALLTYPE Release() = 0;

    // Stays last in the struct: the macro switches access to protected, and a method declared
    // after it could not be called through the interface pointer.
    QRT_INTERFACE_DTOR(IUnknown);
};
using LPUNKNOWN = IUnknown *;

struct IClassFactory : public IUnknown {
    virtual HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown *pUnkOuter, REFIID riid, void **ppvObject) = 0;
    virtual HRESULT STDMETHODCALLTYPE LockServer(BOOL fLock) = 0;

    QRT_INTERFACE_DTOR(IClassFactory);
};

struct FILETIME {
    DWORD dwLowDateTime;
    DWORD dwHighDateTime;
};

// The layout follows LP64 alignment: four padding bytes after type put cbSize at offset 16, clsid
// lands at 56 and the whole takes 80 bytes. Reordering fields would break code built against it.
struct STATSTG {
    LPOLESTR pwcsName;
    DWORD type;
    ULARGE_INTEGER cbSize;
    FILETIME mtime;
    FILETIME ctime;
    FILETIME atime;
    DWORD grfMode;
    DWORD grfLocksSupported;
    CLSID clsid;
    DWORD grfStateBits;
    DWORD reserved;
};

// The three origins have the same numbers as FILE_BEGIN, FILE_CURRENT and FILE_END in win32.h.
#define STREAM_SEEK_SET 0
#define STREAM_SEEK_CUR 1
#define STREAM_SEEK_END 2
#define STATFLAG_DEFAULT 0
#define STATFLAG_NONAME 1

struct ISequentialStream : public IUnknown {
    virtual HRESULT STDMETHODCALLTYPE Read(void *pv, ULONG cb, ULONG *pcbRead) = 0;
    virtual HRESULT STDMETHODCALLTYPE Write(const void *pv, ULONG cb, ULONG *pcbWritten) = 0;

    QRT_INTERFACE_DTOR(ISequentialStream);
};

struct IStream : public ISequentialStream {
    // The distance is signed so that a move from the current position or the end can go backwards,
    // while the resulting position is unsigned.
    virtual HRESULT STDMETHODCALLTYPE Seek(LARGE_INTEGER dlibMove, DWORD dwOrigin, ULARGE_INTEGER *plibNewPosition) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetSize(ULARGE_INTEGER libNewSize) = 0;
    // The length is 64 bits wide but Read and Write take a 32-bit ULONG, so an implementation
    // built on them has to loop for long copies.
    virtual HRESULT STDMETHODCALLTYPE CopyTo(IStream *pstm, ULARGE_INTEGER cb, ULARGE_INTEGER *pcbRead,
                                             ULARGE_INTEGER *pcbWritten) = 0;
    virtual HRESULT STDMETHODCALLTYPE Commit(DWORD grfCommitFlags) = 0;
    virtual HRESULT STDMETHODCALLTYPE Revert() = 0;
    virtual HRESULT STDMETHODCALLTYPE LockRegion(ULARGE_INTEGER libOffset, ULARGE_INTEGER cb, DWORD dwLockType) = 0;
    virtual HRESULT STDMETHODCALLTYPE UnlockRegion(ULARGE_INTEGER libOffset, ULARGE_INTEGER cb, DWORD dwLockType) = 0;
    virtual HRESULT STDMETHODCALLTYPE Stat(STATSTG *pstatstg, DWORD grfStatFlag) = 0;
    virtual HRESULT STDMETHODCALLTYPE Clone(IStream **ppstm) = 0;

    QRT_INTERFACE_DTOR(IStream);
};
using LPSTREAM = IStream *;

struct IPersist : public IUnknown {
    virtual HRESULT STDMETHODCALLTYPE GetClassID(CLSID *pClassID) = 0;

    QRT_INTERFACE_DTOR(IPersist);
};

using DISPID = LONG;
struct ITypeInfo;
// Declared only, since pointers are enough here. The definition is in oleauto.h, which includes
// this header; code that looks into rgvarg needs that one.
struct VARIANT;
// Arguments are stored last first: for a call with positional arguments a, b, c, cArgs is 3 and a
// is in rgvarg[2].
struct DISPPARAMS {
    VARIANT *rgvarg;
    DISPID *rgdispidNamedArgs;
    UINT cArgs;
    UINT cNamedArgs;
};
struct EXCEPINFO;

struct IDispatch : public IUnknown {
    virtual HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT *pctinfo) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT iTInfo, LCID lcid, ITypeInfo **ppTInfo) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID riid, LPOLESTR *rgszNames, UINT cNames, LCID lcid,
                                                    DISPID *rgDispId) = 0;
    virtual HRESULT STDMETHODCALLTYPE Invoke(DISPID dispIdMember, REFIID riid, LCID lcid, WORD wFlags,
                                             DISPPARAMS *pDispParams, VARIANT *pVarResult, EXCEPINFO *pExcepInfo,
                                             UINT *puArgErr) = 0;

    QRT_INTERFACE_DTOR(IDispatch);
};

// Releases the interface *ppUnk holds, if any, and clears the pointer.
template <typename T>
void ReleaseAndClear(T **ppUnk)
{
    if (*ppUnk != nullptr) {
        (*ppUnk)->Release();
        *ppUnk = nullptr;
    }
}
