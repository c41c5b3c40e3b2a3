// CBaseObject (the module's count of live objects) and CUnknown (the
// aggregatable non-delegating IUnknown with one reference count).
#pragma once

#include <atomic>

#include <qds/interfaces.h>

using TCHAR = WCHAR;
using LPCTSTR = const TCHAR *;
using LPTSTR = TCHAR *;
#ifndef TEXT
#define TEXT(x) u##x
#endif
// Debug name of an object; kept as a pointer, never copied.
#define NAME(x) TEXT(x)

#ifndef CALLBACK
#define CALLBACK
#endif

#define CheckPointer(p, ret)                                                                                           \
    do {                                                                                                               \
        if ((p) == nullptr) {                                                                                          \
            return (ret);                                                                                              \
        }                                                                                                              \
    } while (0)

// The IUnknown of an object that is not delegated to an outer object. Its
// methods sit in the same virtual slots as IUnknown's.
struct INonDelegatingUnknown {
    virtual HRESULT STDMETHODCALLTYPE NonDelegatingQueryInterface(REFIID riid, void **ppv) = 0;
    virtual ULONG STDMETHODCALLTYPE NonDelegatingAddRef() = 0;
    virtual ULONG STDMETHODCALLTYPE NonDelegatingRelease() = 0;

    QRT_INTERFACE_DTOR(INonDelegatingUnknown);
};
using PNDUNKNOWN = INonDelegatingUnknown *;

// Every base-class object counts itself; DllCanUnloadNow reads the count.
class CBaseObject {
public:
    explicit CBaseObject(LPCTSTR pName);
    CBaseObject(const CBaseObject &) = delete;
    CBaseObject &operator=(const CBaseObject &) = delete;
    virtual ~CBaseObject();

    static LONG ObjectsActive() { return m_cObjects.load(); }

protected:
    LPCTSTR m_pName;

private:
    static std::atomic<LONG> m_cObjects;
};

// The non-delegating IUnknown. The owner (GetOwner) is the outer object when
// the object is aggregated, otherwise the object's own non-delegating IUnknown,
// so an object and all its inner parts share one reference count.
class CUnknown : public INonDelegatingUnknown, public CBaseObject {
public:
    CUnknown(LPCTSTR pName, LPUNKNOWN pUnk);
    CUnknown(LPCTSTR pName, LPUNKNOWN pUnk, HRESULT *phr);
    ~CUnknown() override;

    LPUNKNOWN GetOwner() const { return m_pUnknown; }

    STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void **ppv) override;
    STDMETHODIMP_(ULONG) NonDelegatingAddRef() override;
    STDMETHODIMP_(ULONG) NonDelegatingRelease() override;

protected:
    std::atomic<LONG> m_cRef;

private:
    // The non-delegating IUnknown handed out as a real IUnknown: forwards to
    // the NonDelegating methods of its object.
    class CInnerUnknown final : public IUnknown {
    public:
        explicit CInnerUnknown(CUnknown *pObject) : m_pObject(pObject) {}
        STDMETHODIMP QueryInterface(REFIID riid, void **ppv) override;
        STDMETHODIMP_(ULONG) AddRef() override;
        STDMETHODIMP_(ULONG) Release() override;

    private:
        CUnknown *m_pObject;
    };

    CInnerUnknown m_InnerUnknown;
    const LPUNKNOWN m_pUnknown;

    friend class CClassFactory;
};

// Stores pUnk in *ppv with one reference added; E_POINTER when ppv is NULL.
HRESULT GetInterface(LPUNKNOWN pUnk, void **ppv);

// The IUnknown methods of an interface that a CUnknown-derived class
// implements: all three delegate to the owner.
#define DECLARE_IUNKNOWN                                                                                               \
    STDMETHODIMP QueryInterface(REFIID riid, void **ppv) override { return GetOwner()->QueryInterface(riid, ppv); }    \
    STDMETHODIMP_(ULONG) AddRef() override { return GetOwner()->AddRef(); }                                            \
    STDMETHODIMP_(ULONG) Release() override { return GetOwner()->Release(); }
