// Handing an interface to another thread through a marshalling stream.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <thread>

#include <qrt/com.h>

#include "test_module.h"
#include "test_support.h"

namespace {

// Passes a COM interface from one thread to another through a stream and checks that every
// reference taken on the way is given back. SetUp registers the test module and creates one object
// from it, and the tests marshal that object in working and failing ways. TearDown drops the
// object, asks COM to unload the module and then checks that it has gone, so a reference lost in a
// test body shows up there. The order matters: the object goes before the module, and COM is shut
// down last.
class MarshalTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(CoInitialize(nullptr), S_OK);
        RegisterServer(CLSID_QrtTestObject, qrt::ToUtf16(QRT_TEST_MODULE_PATH));
        ASSERT_EQ(CoCreateInstance(CLSID_QrtTestObject, nullptr, CLSCTX_INPROC_SERVER, IID_IQrtTestObject,
                                   reinterpret_cast<void **>(&m_pObject)),
                  S_OK);
    }
    void TearDown() override
    {
        // Null if a test gave up its reference early or if SetUp failed before creating the
        // object, since TearDown runs in that case too.
        if (m_pObject != nullptr) {
            m_pObject->Release();
        }
        // Every reference the streams took is gone once the module may unload.
        CoFreeUnusedLibraries();
        // RTLD_NOLOAD loads nothing: it returns a handle only if the module is still in the
        // process. Such a handle adds a count of its own, hence the dlclose.
        void *handle = dlopen(QRT_TEST_MODULE_PATH, RTLD_NOW | RTLD_NOLOAD);
        EXPECT_EQ(handle, nullptr) << "a reference leaked";
        if (handle != nullptr) {
            dlclose(handle);
        }
        CoUninitialize();
    }

    CTempDir m_dir;
    IQrtTestObject *m_pObject = nullptr;
};

TEST_F(MarshalTest, AnotherThreadUnmarshalsAWorkingReference)
{
    IStream *pStream = nullptr;
    ASSERT_EQ(CoMarshalInterThreadInterfaceInStream(IID_IQrtTestObject, m_pObject, &pStream), S_OK);
    // From here the stream's reference alone keeps the object alive. Clearing the pointer stops
    // TearDown from releasing it a second time.
    m_pObject->Release();
    m_pObject = nullptr;
    LONG value = 0;
    HRESULT hr = E_FAIL;
    // The lambda writes to locals of this function, so the join has to come before they are read.
    std::thread([&] {
        IQrtTestObject *pObject = nullptr;
        hr = CoGetInterfaceAndReleaseStream(pStream, IID_IQrtTestObject, reinterpret_cast<void **>(&pObject));
        if (SUCCEEDED(hr)) {
            hr = pObject->GetValue(&value);
            pObject->Release();
        }
    }).join();
    EXPECT_EQ(hr, S_OK);
    EXPECT_EQ(value, 42);
}

TEST_F(MarshalTest, FailuresStillReleaseTheStreamAndItsReference)
{
    IStream *pStream = nullptr;
    IUnknown *pNothing = nullptr;
    EXPECT_EQ(CoMarshalInterThreadInterfaceInStream(IID_IDispatch, m_pObject, &pStream), E_NOINTERFACE);
    EXPECT_EQ(pStream, nullptr);

    ASSERT_EQ(CoMarshalInterThreadInterfaceInStream(IID_IUnknown, m_pObject, &pStream), S_OK);
    // The stream holds the object, but the object lacks the requested interface. The call consumes
    // the stream even when it fails, so it must not be released again here.
    EXPECT_EQ(CoGetInterfaceAndReleaseStream(pStream, IID_IDispatch, reinterpret_cast<void **>(&pNothing)),
              E_NOINTERFACE);
    EXPECT_EQ(pNothing, nullptr);

    ASSERT_EQ(CoMarshalInterThreadInterfaceInStream(IID_IUnknown, m_pObject, &pStream), S_OK);
    // Releasing the stream must also drop the reference it holds; TearDown would find the module
    // still loaded otherwise.
    pStream->Release(); // never unmarshalled
}

// A stream of someone else's, which holds no marshalled interface.
class CForeignStream final : public IStream {
public:
    STDMETHODIMP QueryInterface(REFIID riid, void **ppv) override
    {
        if (riid == IID_IUnknown || riid == IID_IStream) {
            *ppv = static_cast<IStream *>(this);
            AddRef();
            return S_OK;
        }
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return ++m_cRef; }
    // Only counts and never deletes, because the object is a local variable of the test.
    STDMETHODIMP_(ULONG) Release() override { return --m_cRef; }
    STDMETHODIMP Read(void *, ULONG, ULONG *) override { return E_NOTIMPL; }
    STDMETHODIMP Write(const void *, ULONG, ULONG *) override { return E_NOTIMPL; }
    STDMETHODIMP Seek(LARGE_INTEGER, DWORD, ULARGE_INTEGER *) override { return E_NOTIMPL; }
    STDMETHODIMP SetSize(ULARGE_INTEGER) override { return E_NOTIMPL; }
    STDMETHODIMP CopyTo(IStream *, ULARGE_INTEGER, ULARGE_INTEGER *, ULARGE_INTEGER *) override { return E_NOTIMPL; }
    STDMETHODIMP Commit(DWORD) override { return E_NOTIMPL; }
    STDMETHODIMP Revert() override { return E_NOTIMPL; }
    STDMETHODIMP LockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override { return E_NOTIMPL; }
    STDMETHODIMP UnlockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override { return E_NOTIMPL; }
    STDMETHODIMP Stat(STATSTG *, DWORD) override { return E_NOTIMPL; }
    STDMETHODIMP Clone(IStream **) override { return E_NOTIMPL; }

    ULONG m_cRef = 1;
};

TEST_F(MarshalTest, AStreamNotMadeHereIsRefusedAndReleased)
{
    CForeignStream foreign;
    // Raises the count from 1 to 2. The refused call must still take one away, which leaves the 1
    // that belongs to the local variable.
    foreign.AddRef(); // the reference that the call consumes
    IUnknown *pUnk = reinterpret_cast<IUnknown *>(&foreign);
    EXPECT_EQ(CoGetInterfaceAndReleaseStream(&foreign, IID_IUnknown, reinterpret_cast<void **>(&pUnk)), E_INVALIDARG);
    EXPECT_EQ(pUnk, nullptr);
    EXPECT_EQ(foreign.m_cRef, 1u);
}

} // namespace
