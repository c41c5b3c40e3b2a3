// Class objects: a real module found through the registry, loaded and
// unloaded again; classes registered in the process; the failures of lookup.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <atomic>

#include <qrt/com.h>
#include <qrt/registry.h>

#include "test_module.h"
#include "test_support.h"

namespace {

// LookupFailuresGiveTheirCodes does register this class, in spite of its name. ComInit expects to
// find it unregistered, so that registration must not outlive its test.
QRT_DEFINE_GUID(CLSID_Unregistered, 0x5E1F2A90, 0x0C3B, 0x4D7E, 0x8A, 0x61, 0x2F, 0xB4, 0x90, 0x7C, 0x13, 0xE5);

bool ModuleLoaded()
{
    // RTLD_NOLOAD finds the module only if it is already in the process. A hit still adds a
    // reference, so it must be closed again, or the check itself would keep the module loaded.
    void *handle = dlopen(QRT_TEST_MODULE_PATH, RTLD_NOW | RTLD_NOLOAD);
    if (handle != nullptr) {
        dlclose(handle);
    }
    return handle != nullptr;
}

class ComTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(CoInitialize(nullptr), S_OK); }
    void TearDown() override
    {
        // Unused modules are released while COM is still initialized, so that a later test can
        // start with the module unloaded.
        CoFreeUnusedLibraries();
        CoUninitialize();
    }

    CTempDir m_dir;
};

TEST_F(ComTest, CreatesThroughTheRegisteredModuleAndUnloadsItWhenUnused)
{
    RegisterServer(CLSID_QrtTestObject, qrt::ToUtf16(QRT_TEST_MODULE_PATH));
    // Registering the class only records a path; the module is loaded when an object is first
    // created.
    ASSERT_FALSE(ModuleLoaded());

    IQrtTestObject *pObject = nullptr;
    ASSERT_EQ(CoCreateInstance(CLSID_QrtTestObject, nullptr, CLSCTX_INPROC_SERVER, IID_IQrtTestObject,
                               reinterpret_cast<void **>(&pObject)),
              S_OK);
    LONG value = 0;
    EXPECT_EQ(pObject->GetValue(&value), S_OK);
    EXPECT_EQ(value, 42);
    BSTR bstrPath = nullptr;
    ASSERT_EQ(pObject->GetModulePath(&bstrPath), S_OK);
    EXPECT_EQ(qrt::ToUtf8(bstrPath), QRT_TEST_MODULE_PATH);
    // The string was allocated for the caller, who has to free it.
    SysFreeString(bstrPath);

    CoFreeUnusedLibraries();
    EXPECT_TRUE(ModuleLoaded()) << "a module with a live object stays loaded";
    // This was the last object, so the next sweep may unload the module.
    pObject->Release();
    CoFreeUnusedLibraries();
    EXPECT_FALSE(ModuleLoaded());
}

TEST_F(ComTest, LookupFailuresGiveTheirCodes)
{
    // A file that exists but cannot be loaded, to tell CO_E_ERRORINDLL apart from the
    // CO_E_DLLNOTFOUND of a missing one.
    WriteFileText(m_dir.File("not-a-module.so"), "plain text");
    struct Case {
        const char *what;
        std::u16string serverPath; // empty: not registered
        DWORD context;
        HRESULT expected;
    };
    // The order matters: the first case needs the class unregistered, and each later one replaces
    // the path left by the case before. In the out-of-process case the module path is valid, but a
    // local server lookup does not consider it. In the last case the module loads and then refuses
    // the class.
    const Case cases[] = {
        {"unknown class", u"", CLSCTX_ALL, REGDB_E_CLASSNOTREG},
        {"relative path", u"qrt_test_module.so", CLSCTX_INPROC_SERVER, CO_E_DLLNOTFOUND},
        {"missing file", m_dir.WideFile("gone.so"), CLSCTX_INPROC_SERVER, CO_E_DLLNOTFOUND},
        {"not a module", m_dir.WideFile("not-a-module.so"), CLSCTX_INPROC_SERVER, CO_E_ERRORINDLL},
        {"out-of-process only", qrt::ToUtf16(QRT_TEST_MODULE_PATH), CLSCTX_LOCAL_SERVER, REGDB_E_CLASSNOTREG},
        {"class the module lacks", qrt::ToUtf16(QRT_TEST_MODULE_PATH), CLSCTX_INPROC_SERVER, CLASS_E_CLASSNOTAVAILABLE},
    };
    for (const Case &c : cases) {
        if (!c.serverPath.empty()) {
            RegisterServer(CLSID_Unregistered, c.serverPath);
        }
        // Starts as a non-null value, so the check below proves that a failed creation clears the
        // pointer.
        IUnknown *pUnk = reinterpret_cast<IUnknown *>(&pUnk);
        EXPECT_EQ(
            CoCreateInstance(CLSID_Unregistered, nullptr, c.context, IID_IUnknown, reinterpret_cast<void **>(&pUnk)),
            c.expected)
            << c.what;
        EXPECT_EQ(pUnk, nullptr) << c.what;
    }
    // By now the class has a registered path, but a null result pointer is refused all the same.
    EXPECT_EQ(CoCreateInstance(CLSID_Unregistered, nullptr, CLSCTX_ALL, IID_IUnknown, nullptr), E_POINTER);
}

// A class factory supplied by the process itself, as hosts and tests do.
class CLocalFactory final : public IClassFactory {
public:
    STDMETHODIMP QueryInterface(REFIID riid, void **ppv) override
    {
        if (riid == IID_IUnknown || riid == IID_IClassFactory) {
            *ppv = static_cast<IClassFactory *>(this);
            AddRef();
            return S_OK;
        }
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    // The factory lives on the test's stack, so the count is only observed and reaching zero
    // deletes nothing. It starts at 1 for the test itself.
    STDMETHODIMP_(ULONG) AddRef() override { return ++m_cRef; }
    STDMETHODIMP_(ULONG) Release() override { return --m_cRef; }
    STDMETHODIMP CreateInstance(IUnknown *, REFIID, void **ppv) override
    {
        // Counts the call and fails with E_NOTIMPL, a result the real module would not give, so a
        // test can tell which of the two served it.
        ++m_cCreated;
        *ppv = nullptr;
        return E_NOTIMPL;
    }
    STDMETHODIMP LockServer(BOOL) override { return S_OK; }

    std::atomic<ULONG> m_cRef{1};
    int m_cCreated = 0;
};

TEST_F(ComTest, ClassesRegisteredInTheProcessComeFirstUntilRevoked)
{
    RegisterServer(CLSID_QrtTestObject, qrt::ToUtf16(QRT_TEST_MODULE_PATH));
    CLocalFactory factory;
    DWORD dwCookie = 0;
    ASSERT_EQ(CoRegisterClassObject(CLSID_QrtTestObject, &factory, CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE, &dwCookie),
              S_OK);
    // One reference for the test and one held by the registration.
    EXPECT_EQ(factory.m_cRef, 2u);
    IUnknown *pUnk = nullptr;
    // The factory's failure is final: the lookup does not go on to the registered module, which
    // stays unloaded.
    EXPECT_EQ(
        CoCreateInstance(CLSID_QrtTestObject, nullptr, CLSCTX_ALL, IID_IUnknown, reinterpret_cast<void **>(&pUnk)),
        E_NOTIMPL);
    EXPECT_EQ(factory.m_cCreated, 1);
    EXPECT_FALSE(ModuleLoaded());

    // Revoking drops the registration's reference and retires the cookie, so a second try finds
    // nothing.
    ASSERT_EQ(CoRevokeClassObject(dwCookie), S_OK);
    EXPECT_EQ(factory.m_cRef, 1u);
    EXPECT_EQ(CoRevokeClassObject(dwCookie), CO_E_OBJNOTREG);
    // With the factory gone the same call reaches the module through the registry, and m_cCreated
    // stays at 1.
    ASSERT_EQ(
        CoCreateInstance(CLSID_QrtTestObject, nullptr, CLSCTX_ALL, IID_IUnknown, reinterpret_cast<void **>(&pUnk)),
        S_OK);
    pUnk->Release();
    EXPECT_EQ(factory.m_cCreated, 1);
}

TEST_F(ComTest, ASingleUseRegistrationServesOneLookup)
{
    RegisterServer(CLSID_QrtTestObject, qrt::ToUtf16(QRT_TEST_MODULE_PATH));
    CLocalFactory factory;
    DWORD dwCookie = 0;
    ASSERT_EQ(CoRegisterClassObject(CLSID_QrtTestObject, &factory, CLSCTX_INPROC_SERVER, REGCLS_SINGLEUSE, &dwCookie),
              S_OK);
    IUnknown *pUnk = nullptr;
    // The first pass uses up the registration and gets the factory's E_NOTIMPL; the second falls
    // through to the module and succeeds.
    for (const HRESULT expected : {E_NOTIMPL, S_OK}) {
        EXPECT_EQ(
            CoCreateInstance(CLSID_QrtTestObject, nullptr, CLSCTX_ALL, IID_IUnknown, reinterpret_cast<void **>(&pUnk)),
            expected);
    }
    pUnk->Release();
    EXPECT_EQ(factory.m_cCreated, 1);
    EXPECT_EQ(factory.m_cRef, 1u) << "the registration let go of the factory once used";
    // The cookie can still be revoked after the registration has been used.
    EXPECT_EQ(CoRevokeClassObject(dwCookie), S_OK);
}

// Uses no fixture, because ComTest would already have initialized COM. The count goes 1, 2, 1, 0:
// after the first CoUninitialize creation still gets as far as the lookup, and only after the
// second does it report CO_E_NOTINITIALIZED.
TEST(ComInit, IsCountedAndRequiredForCreation)
{
    CTempDir dir;
    IUnknown *pUnk = nullptr;
    EXPECT_EQ(CoCreateInstance(CLSID_Unregistered, nullptr, CLSCTX_ALL, IID_IUnknown, reinterpret_cast<void **>(&pUnk)),
              CO_E_NOTINITIALIZED);
    EXPECT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_OK);
    // Already initialized, hence S_FALSE, which still counts and needs its own CoUninitialize.
    EXPECT_EQ(CoInitialize(nullptr), S_FALSE);
    CoUninitialize();
    EXPECT_EQ(CoCreateInstance(CLSID_Unregistered, nullptr, CLSCTX_ALL, IID_IUnknown, reinterpret_cast<void **>(&pUnk)),
              REGDB_E_CLASSNOTREG);
    CoUninitialize();
    EXPECT_EQ(CoCreateInstance(CLSID_Unregistered, nullptr, CLSCTX_ALL, IID_IUnknown, reinterpret_cast<void **>(&pUnk)),
              CO_E_NOTINITIALIZED);
}

} // namespace
