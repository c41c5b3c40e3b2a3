/*
 * Puts a class factory in COM's table for the lifetime of a CClassRegistration, so that code
 * creating the class by its id gets objects from the test's callback. Each creation passes through
 * the journal first, which may turn it into a failure.
 */
#include "tests/components/class_registration.h"

#include "tests/components/double_object.h"

namespace {

class CDoubleClassFactory : public TDoubleObject<TIid<IClassFactory, IID_IClassFactory>> {
public:
    CDoubleClassFactory(std::shared_ptr<CCallJournal> pJournal, std::string name, std::function<IUnknown *()> pfnCreate)
        : m_pJournal(std::move(pJournal)), m_name(std::move(name)), m_pfnCreate(std::move(pfnCreate))
    {}

    STDMETHODIMP CreateInstance(IUnknown *pUnkOuter, REFIID riid, void **ppv) override
    {
        *ppv = nullptr;
        // Recorded before the aggregation check, so refused attempts count too and a scripted
        // failure comes first, with no object made.
        const HRESULT hr = m_pJournal->Record(m_name + ".Create");
        if (FAILED(hr)) {
            return hr;
        }
        if (pUnkOuter != nullptr) {
            return CLASS_E_NOAGGREGATION;
        }
        IUnknown *pObject = m_pfnCreate();
        const HRESULT hrQuery = pObject->QueryInterface(riid, ppv);
        // Drops the creator's reference: the caller keeps the one from QueryInterface, and if that
        // failed the object goes away here.
        pObject->Release();
        return hrQuery;
    }

    STDMETHODIMP LockServer(BOOL) override { return S_OK; }

private:
    std::shared_ptr<CCallJournal> m_pJournal;
    std::string m_name;
    std::function<IUnknown *()> m_pfnCreate;
};

} // namespace

CClassRegistration::CClassRegistration(REFCLSID rclsid, std::shared_ptr<CCallJournal> pJournal, std::string name,
                                       std::function<IUnknown *()> pfnCreate)
{
    auto *pFactory = new CDoubleClassFactory(std::move(pJournal), std::move(name), std::move(pfnCreate));
    m_hr = CoRegisterClassObject(rclsid, pFactory, CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE, &m_dwCookie);
    // COM holds its own reference while registered; if registration failed, this frees the
    // factory.
    pFactory->Release();
}

CClassRegistration::~CClassRegistration()
{
    // The cookie is valid only after a successful registration.
    if (SUCCEEDED(m_hr)) {
        CoRevokeClassObject(m_dwCookie);
    }
}
