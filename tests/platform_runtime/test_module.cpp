// A minimal in-process COM server: one class, a class factory, and the two
// entry points COM calls, written without base classes.
#include <atomic>
#include <new>

#include <qrt/win32.h>

#include "test_module.h"

namespace {

std::atomic<long> g_cObjects{0};
std::atomic<long> g_cLocks{0};

class CTestObject final : public IQrtTestObject {
public:
    CTestObject() { ++g_cObjects; }

    STDMETHODIMP QueryInterface(REFIID riid, void **ppv) override
    {
        if (ppv == nullptr) {
            return E_POINTER;
        }
        if (riid == IID_IUnknown || riid == IID_IQrtTestObject) {
            *ppv = static_cast<IQrtTestObject *>(this);
            AddRef();
            return S_OK;
        }
        *ppv = nullptr;
        return E_NOINTERFACE;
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
    STDMETHODIMP GetValue(LONG *plValue) override
    {
        *plValue = 42;
        return S_OK;
    }
    STDMETHODIMP GetModulePath(BSTR *pbstrPath) override
    {
        WCHAR szPath[4096];
        const DWORD cch = GetModuleFileNameW(QrtModuleFromAddress(&g_cObjects), szPath, 4096);
        if (cch == 0 || cch >= 4096) {
            return E_FAIL;
        }
        *pbstrPath = SysAllocString(szPath);
        return *pbstrPath != nullptr ? S_OK : E_OUTOFMEMORY;
    }

private:
    ~CTestObject() { --g_cObjects; }

    std::atomic<ULONG> m_cRef{1};
};

class CTestFactory final : public IClassFactory {
public:
    CTestFactory() { ++g_cObjects; }

    STDMETHODIMP QueryInterface(REFIID riid, void **ppv) override
    {
        if (ppv == nullptr) {
            return E_POINTER;
        }
        if (riid == IID_IUnknown || riid == IID_IClassFactory) {
            *ppv = static_cast<IClassFactory *>(this);
            AddRef();
            return S_OK;
        }
        *ppv = nullptr;
        return E_NOINTERFACE;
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
    STDMETHODIMP CreateInstance(IUnknown *pUnkOuter, REFIID riid, void **ppv) override
    {
        if (ppv == nullptr) {
            return E_POINTER;
        }
        *ppv = nullptr;
        if (pUnkOuter != nullptr) {
            return CLASS_E_NOAGGREGATION;
        }
        auto *object = new (std::nothrow) CTestObject();
        if (object == nullptr) {
            return E_OUTOFMEMORY;
        }
        const HRESULT hr = object->QueryInterface(riid, ppv);
        object->Release();
        return hr;
    }
    STDMETHODIMP LockServer(BOOL fLock) override
    {
        g_cLocks += fLock ? 1 : -1;
        return S_OK;
    }

private:
    ~CTestFactory() { --g_cObjects; }

    std::atomic<ULONG> m_cRef{1};
};

} // namespace

STDAPI DllGetClassObject(REFCLSID rclsid, REFIID riid, void **ppv)
{
    if (ppv == nullptr) {
        return E_POINTER;
    }
    *ppv = nullptr;
    if (rclsid != CLSID_QrtTestObject) {
        return CLASS_E_CLASSNOTAVAILABLE;
    }
    auto *factory = new (std::nothrow) CTestFactory();
    if (factory == nullptr) {
        return E_OUTOFMEMORY;
    }
    const HRESULT hr = factory->QueryInterface(riid, ppv);
    factory->Release();
    return hr;
}

STDAPI DllCanUnloadNow() { return g_cObjects == 0 && g_cLocks == 0 ? S_OK : S_FALSE; }
