// TComObject: IUnknown for the COM objects that hosts, components and tests
// implement by hand. References are counted atomically and the object deletes
// itself at the last Release. QueryInterface hands out the listed interfaces,
// each under its IID, and the first one under IID_IUnknown as well. A counter
// handed to the constructor counts the objects alive, so that a test or a
// module can tell that every reference was given back. Header only.
#pragma once

#include "unknwn.h"

#include <atomic>

// An interface of an object and the IID that QueryInterface answers with it.
template <class TInterface, const IID &kIid>
struct TIid {
    using Interface = TInterface;
    static const IID &Iid() { return kIid; }
};

template <class TFirst, class... TRest>
class TComObject : public TFirst::Interface, public TRest::Interface... {
public:
    TComObject(const TComObject &) = delete;
    TComObject &operator=(const TComObject &) = delete;

    STDMETHODIMP QueryInterface(REFIID riid, void **ppv) override
    {
        if (ppv == nullptr) {
            return E_POINTER;
        }
        if (riid == IID_IUnknown || riid == TFirst::Iid()) {
            return Hand(static_cast<typename TFirst::Interface *>(this), ppv);
        }
        *ppv = nullptr;
        // The first of the others listed under riid, if any.
        (void)((riid == TRest::Iid() && (*ppv = static_cast<typename TRest::Interface *>(this)) != nullptr) || ...);
        if (*ppv == nullptr) {
            return E_NOINTERFACE;
        }
        AddRef();
        return S_OK;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return ++m_cRef; }
    STDMETHODIMP_(ULONG) Release() override
    {
        const ULONG cRef = --m_cRef;
        if (cRef == 0) {
            delete this;
        }
        return cRef;
    }

protected:
    // Created with one reference; pcLive, if given, counts this object while it lives.
    explicit TComObject(std::atomic<long> *pcLive = nullptr) : m_pcLive(pcLive)
    {
        if (m_pcLive != nullptr) {
            ++*m_pcLive;
        }
    }
    virtual ~TComObject()
    {
        if (m_pcLive != nullptr) {
            --*m_pcLive;
        }
    }

    // Hands out pInterface with a reference added, for the objects that answer
    // some IIDs only on conditions of their own.
    template <class T>
    HRESULT Hand(T *pInterface, void **ppv)
    {
        *ppv = pInterface;
        AddRef();
        return S_OK;
    }

private:
    std::atomic<ULONG> m_cRef{1};
    std::atomic<long> *const m_pcLive;
};
