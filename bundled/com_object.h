// TComObject: the reference count of a component object, counted in the
// module's live objects. TPrimary is the interface whose IUnknown the object
// answers with, TOthers further interfaces it derives from; the class adds
// QueryInterface for the interfaces it serves.
#pragma once

#include <qrt/unknwn.h>

#include <atomic>

#include "bundled/module_state.h"

template <class TPrimary, class... TOthers> class TComObject : public TPrimary, public TOthers... {
public:
    TComObject() { CModuleState::ObjectCreated(); }
    virtual ~TComObject() { CModuleState::ObjectDestroyed(); }
    TComObject(const TComObject &) = delete;
    TComObject &operator=(const TComObject &) = delete;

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
    // Hands out pInterface with a new reference.
    HRESULT Hand(void *pInterface, void **ppv)
    {
        *ppv = pInterface;
        AddRef();
        return S_OK;
    }

private:
    std::atomic<ULONG> m_cRef{1};
};
