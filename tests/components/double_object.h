// TDoubleObject: reference counting shared by the test doubles, with a count
// of the doubles alive in the process, so that a test can prove that every
// reference the converter took was given back.
#pragma once

#include <qrt/unknwn.h>

#include <atomic>

// The number of double objects constructed and not yet destroyed.
long LiveDoubles();
void CountDoubleBorn();
void CountDoubleDied();

template <class... TInterfaces> class TDoubleObject : public TInterfaces... {
public:
    TDoubleObject() { CountDoubleBorn(); }
    TDoubleObject(const TDoubleObject &) = delete;
    TDoubleObject &operator=(const TDoubleObject &) = delete;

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
    virtual ~TDoubleObject() { CountDoubleDied(); }

    // Hands out pInterface with a reference added.
    template <class T> HRESULT Hand(T *pInterface, void **ppv)
    {
        *ppv = pInterface;
        AddRef();
        return S_OK;
    }
    static HRESULT Refuse(void **ppv)
    {
        *ppv = nullptr;
        return E_NOINTERFACE;
    }

private:
    std::atomic<ULONG> m_cRef{1};
};
