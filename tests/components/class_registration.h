// CClassRegistration: registers a class factory for a class id in this process
// (CoRegisterClassObject) for as long as it lives. The factory records
// "<name>.Create" in the journal, can fail on demand like any double, and
// creates a new double for each instance.
#pragma once

#include <qrt/com.h>

#include <functional>
#include <memory>
#include <string>

#include "tests/components/call_journal.h"

class CClassRegistration {
public:
    // pfnCreate returns a new object with one reference.
    CClassRegistration(REFCLSID rclsid, std::shared_ptr<CCallJournal> pJournal, std::string name,
                       std::function<IUnknown *()> pfnCreate);
    ~CClassRegistration();
    CClassRegistration(const CClassRegistration &) = delete;
    CClassRegistration &operator=(const CClassRegistration &) = delete;

    HRESULT Result() const { return m_hr; }

private:
    DWORD m_dwCookie = 0;
    HRESULT m_hr;
};

// Registers a double class that creates TDouble(pJournal).
template <class TDouble>
std::unique_ptr<CClassRegistration> RegisterDouble(REFCLSID rclsid, const std::shared_ptr<CCallJournal> &pJournal,
                                                   const std::string &name)
{
    return std::make_unique<CClassRegistration>(rclsid, pJournal, name, [pJournal]() -> IUnknown * {
        auto *pObject = new TDouble(pJournal);
        IUnknown *pUnk = nullptr;
        pObject->QueryInterface(IID_IUnknown, reinterpret_cast<void **>(&pUnk));
        pObject->Release();
        return pUnk;
    });
}
