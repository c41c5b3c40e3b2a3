// CComponentFactory: the class object of one component class; it makes new
// objects through the class's creation function. Aggregation is not offered.
#pragma once

#include <qrt/com_object.h>

#include "bundled/common/module_state.h"

// Creates an object with one reference, or returns null when memory runs out.
using PFNCREATECOMPONENT = IUnknown *(*)();

class CComponentFactory final : public TComObject<TIid<IClassFactory, IID_IClassFactory>> {
public:
    explicit CComponentFactory(PFNCREATECOMPONENT pfnCreate)
        : TComObject(CModuleState::LiveObjects()), m_pfnCreate(pfnCreate)
    {}

    STDMETHODIMP CreateInstance(IUnknown *pUnkOuter, REFIID riid, void **ppv) override;
    STDMETHODIMP LockServer(BOOL fLock) override;

private:
    PFNCREATECOMPONENT m_pfnCreate;
};
