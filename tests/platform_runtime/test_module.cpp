// A minimal in-process COM server: one class, a class factory, and the two
// entry points COM calls, written without the project's base classes. It links
// the runtime alone; IUnknown comes from the header-only test object.
#include <atomic>
#include <new>

#include <qrt/win32.h>

#include "test_module.h"
#include <qrt/com_object.h>

namespace {

// Objects and factories both count here, through the pointer they give their base class.
// DllCanUnloadNow reads this count together with the server locks.
std::atomic<long> g_cObjects{0};
std::atomic<long> g_cLocks{0};

class CTestObject final : public TComObject<TIid<IQrtTestObject, IID_IQrtTestObject>> {
public:
    CTestObject() : TComObject(&g_cObjects) {}

    STDMETHODIMP GetValue(LONG *plValue) override
    {
        *plValue = 42;
        return S_OK;
    }
    STDMETHODIMP GetModulePath(BSTR *pbstrPath) override
    {
        WCHAR szPath[4096];
        // The address of a variable in this module finds the module's own handle; a null handle
        // would name the executable instead.
        const DWORD cch = GetModuleFileNameW(QrtModuleFromAddress(&g_cObjects), szPath, 4096);
        // A result as large as the buffer means that the path was cut, so it is refused.
        if (cch == 0 || cch >= 4096) {
            return E_FAIL;
        }
        *pbstrPath = SysAllocString(szPath);
        return *pbstrPath != nullptr ? S_OK : E_OUTOFMEMORY;
    }
};

class CTestFactory final : public TComObject<TIid<IClassFactory, IID_IClassFactory>> {
public:
    CTestFactory() : TComObject(&g_cObjects) {}

    // QueryInterface takes the caller's reference, and Release then gives up the one from
    // creation. If the interface is not supported, that Release destroys the object and *ppv stays
    // null.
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
};

} // namespace

STDAPI DllGetClassObject(REFCLSID rclsid, REFIID riid, void **ppv)
{
    if (ppv == nullptr) {
        return E_POINTER;
    }
    *ppv = nullptr;
    // This module serves a single class. The factory's references are handled as in
    // CreateInstance.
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

// S_FALSE keeps the module loaded while an object, a factory or a lock remains.
STDAPI DllCanUnloadNow() { return g_cObjects == 0 && g_cLocks == 0 ? S_OK : S_FALSE; }
