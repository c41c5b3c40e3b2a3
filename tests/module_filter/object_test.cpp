// The outer object: class object, interface routing, aggregation, pins and unloading.
#include <dlfcn.h>

#include <qds/uuids.h>

#include <vector>

#include "tests/support/module_fixture.h"

namespace {

QRT_DEFINE_GUID(CLSID_Unknown, 0x1D0E8A35, 0x60C4, 0x4C1B, 0x9A, 0x0C, 0x3E, 0x55, 0x72, 0x1B, 0x8E, 0x90);

class ObjectTest : public QuarnelModuleTest {};

// The identity of an interface pointer: its answer for IID_IUnknown.
IUnknown *Identity(IUnknown *pUnk)
{
    // The reference is given back at once, so the result is borrowed: it is good for comparing
    // while the caller still holds the object, and must not be released again.
    IUnknown *pIdentity = nullptr;
    pUnk->QueryInterface(IID_IUnknown, reinterpret_cast<void **>(&pIdentity));
    pIdentity->Release();
    return pIdentity;
}

// Asks pUnk for riid and hands back the raw pointer for comparison, with the result code in *phr.
// A successful query is released again here, so the pointer stays valid only as long as the caller
// keeps its own reference to the object.
void *Interface(IUnknown *pUnk, REFIID riid, HRESULT *phr)
{
    // Starts as a non-null dummy, so a refused query must really write null to the output to
    // satisfy the tests that expect nullptr.
    void *pv = reinterpret_cast<void *>(0x1);
    *phr = pUnk->QueryInterface(riid, &pv);
    if (SUCCEEDED(*phr)) {
        static_cast<IUnknown *>(pv)->Release();
    }
    return pv;
}

// The last case settles the order: class and interface are both wrong, and the answer is
// E_NOINTERFACE rather than CLASS_E_CLASSNOTAVAILABLE. The class is judged only once the interface
// is one that a class object offers.
TEST_F(ObjectTest, ClassObjectTestsTheInterfaceBeforeTheClass)
{
    struct Case {
        const CLSID *pClsid;
        const IID *pIid;
        HRESULT hrExpected;
    };
    const Case cases[] = {
        {&CLSID_QuarnelConverter, &IID_IClassFactory, S_OK},
        {&CLSID_QuarnelConverter, &IID_IUnknown, S_OK},
        {&CLSID_Unknown, &IID_IClassFactory, CLASS_E_CLASSNOTAVAILABLE},
        {&CLSID_QuarnelConverter, &IID_IBaseFilter, E_NOINTERFACE},
        {&CLSID_Unknown, &IID_IBaseFilter, E_NOINTERFACE},
    };
    for (const Case &c : cases) {
        CComPtr<IUnknown> pObject;
        EXPECT_EQ(c.hrExpected, m_module.GetClassObject(*c.pClsid, *c.pIid, pObject.PutVoid()));
        // A refusal must also leave the output pointer null.
        EXPECT_EQ(c.hrExpected == S_OK, static_cast<bool>(pObject));
    }
}

TEST_F(ObjectTest, ClassFactoryCreatesAConverterWithTheFilterClassId)
{
    CComPtr<IClassFactory> pFactory;
    ASSERT_EQ(S_OK, m_module.GetClassObject(CLSID_QuarnelConverter, IID_IClassFactory, pFactory.PutVoid()));
    EXPECT_EQ(E_POINTER, pFactory->CreateInstance(nullptr, IID_IUnknown, nullptr));
    CComPtr<IPersist> pPersist;
    ASSERT_EQ(S_OK, pFactory->CreateInstance(nullptr, IID_IPersist, pPersist.PutVoid()));
    CLSID clsid{};
    EXPECT_EQ(S_OK, pPersist->GetClassID(&clsid));
    EXPECT_TRUE(IsEqualCLSID(clsid, CLSID_QuarnelConverter));
}

// COM requires that a query for IID_IUnknown gives the same pointer from whichever interface it is
// asked. Each supported interface is therefore queried from the filter and then asked for its
// identity, which shows that objects supplying separate interfaces still act as one.
TEST_F(ObjectTest, RoutesEveryInterfaceToItsSupplierWithOneIdentity)
{
    CConverter converter = NewConverter();
    ASSERT_TRUE(converter.pFilter);
    IUnknown *pIdentity = Identity(converter.pFilter.Get());
    const IID *const supported[] = {&IID_IUnknown,      &IID_IFileSinkFilter, &IID_IBaseFilter,   &IID_IMediaFilter,
                                    &IID_IPersist,      &IID_IMediaPosition,  &IID_IMediaSeeking, &IID_IQuarnelConv2,
                                    &IID_IQuarnelConv5, &IID_IQuarnelConv10};
    for (const IID *pIid : supported) {
        HRESULT hr = E_FAIL;
        auto *pUnk = static_cast<IUnknown *>(Interface(converter.pFilter.Get(), *pIid, &hr));
        ASSERT_EQ(S_OK, hr);
        EXPECT_EQ(pIdentity, Identity(pUnk));
    }
    // CLSID_Unknown serves here as an interface identifier that nothing implements; the others are
    // real interfaces that the filter must not claim.
    const IID *const refused[] = {&IID_IAMovieSetup, &IID_IPin, &IID_IMemInputPin, &IID_IClassFactory, &CLSID_Unknown};
    for (const IID *pIid : refused) {
        HRESULT hr = E_FAIL;
        EXPECT_EQ(nullptr, Interface(converter.pFilter.Get(), *pIid, &hr));
        EXPECT_EQ(E_NOINTERFACE, hr);
    }
    // The interface is a supported one, so the null output pointer is the only reason for the
    // failure.
    EXPECT_EQ(E_POINTER, converter.pFilter->QueryInterface(IID_IFileSinkFilter, nullptr));
}

TEST_F(ObjectTest, NineControlIdentifiersGiveOnePointer)
{
    CConverter converter = NewConverter();
    ASSERT_TRUE(converter.pFilter);
    const IID *const versions[] = {&IID_IQuarnelConv2, &IID_IQuarnelConv3, &IID_IQuarnelConv4,
                                   &IID_IQuarnelConv5, &IID_IQuarnelConv6, &IID_IQuarnelConv7,
                                   &IID_IQuarnelConv8, &IID_IQuarnelConv9, &IID_IQuarnelConv10};
    for (const IID *pIid : versions) {
        HRESULT hr = E_FAIL;
        // Interface has already released its reference, but the pointers can be compared because
        // converter still holds the object.
        EXPECT_EQ(static_cast<void *>(converter.pControl.Get()), Interface(converter.pFilter.Get(), *pIid, &hr));
        EXPECT_EQ(S_OK, hr);
    }
}

TEST_F(ObjectTest, PositionInterfacesShareOnePassThrough)
{
    CConverter converter = NewConverter();
    CComPtr<IMediaSeeking> pSeeking = converter.pFilter.Query<IMediaSeeking>(IID_IMediaSeeking);
    CComPtr<IMediaPosition> pPosition = converter.pFilter.Query<IMediaPosition>(IID_IMediaPosition);
    ASSERT_TRUE(pSeeking);
    ASSERT_TRUE(pPosition);
    HRESULT hr = E_FAIL;
    // The query goes from one position interface to the other and must arrive at the pointer that
    // the filter itself gave out. The next check asks the filter a second time, which shows that
    // it does not make a new pass-through for each query.
    EXPECT_EQ(static_cast<void *>(pPosition.Get()), Interface(pSeeking.Get(), IID_IMediaPosition, &hr));
    EXPECT_EQ(static_cast<void *>(pSeeking.Get()), Interface(converter.pFilter.Get(), IID_IMediaSeeking, &hr));
    // Unconnected, the pass-through has no upstream filter to ask.
    LONGLONG llDuration = 0;
    EXPECT_TRUE(FAILED(pSeeking->GetDuration(&llDuration)));
}

TEST_F(ObjectTest, OneInputPinNamedInputThatDelegatesToTheFilter)
{
    CConverter converter = NewConverter();
    ASSERT_TRUE(converter.pInput);
    CComPtr<IEnumPins> pEnum;
    ASSERT_EQ(S_OK, converter.pFilter->EnumPins(pEnum.Put()));
    std::vector<CComPtr<IPin>> pins;
    for (;;) {
        CComPtr<IPin> pPin;
        ULONG cFetched = 0;
        // Next returns S_FALSE when fewer pins than requested are left, so any result other than
        // S_OK ends the loop.
        if (pEnum->Next(1, pPin.Put(), &cFetched) != S_OK) {
            break;
        }
        pins.push_back(pPin);
    }
    ASSERT_EQ(1u, pins.size());
    EXPECT_EQ(converter.pInput.Get(), pins[0].Get());
    // Preset to the wrong direction, so the check fails if QueryDirection succeeds without writing
    // its output.
    PIN_DIRECTION direction = PINDIR_OUTPUT;
    EXPECT_EQ(S_OK, converter.pInput->QueryDirection(&direction));
    EXPECT_EQ(PINDIR_INPUT, direction);
    CComPtr<IPin> pMissing;
    EXPECT_TRUE(FAILED(converter.pFilter->FindPin(u"Output", pMissing.Put())));
    PIN_INFO info{};
    ASSERT_EQ(S_OK, converter.pInput->QueryPinInfo(&info));
    EXPECT_EQ(std::u16string(u"Input"), std::u16string(info.achName));
    EXPECT_EQ(converter.pFilter.Get(), info.pFilter);
    // QueryPinInfo returns the filter with a reference added, which the caller has to release;
    // without this the filter would outlive the test.
    info.pFilter->Release();
}

// An outer object that keeps the converter's non-delegating IUnknown and
// counts the references taken on it through the inner interfaces.
class COuter : public IUnknown {
public:
    virtual ~COuter() = default;
    STDMETHODIMP QueryInterface(REFIID riid, void **ppv) override
    {
        // The outer object answers for IID_IUnknown itself and passes other requests to the inner
        // one. That makes it the identity of the whole aggregate.
        if (IsEqualIID(riid, IID_IUnknown)) {
            *ppv = static_cast<IUnknown *>(this);
            AddRef();
            return S_OK;
        }
        return m_pInner ? m_pInner->QueryInterface(riid, ppv) : E_NOINTERFACE;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return ++m_cRef; }
    // Reaching zero deletes nothing, because the test keeps the object on the stack and only reads
    // the count.
    STDMETHODIMP_(ULONG) Release() override { return --m_cRef; }

    CComPtr<IUnknown> m_pInner;
    // The starting reference stands for the test itself, so a count of 1 means that no inner
    // interface is held.
    ULONG m_cRef = 1;
};

TEST_F(ObjectTest, AggregatedConverterDelegatesToItsOuterObject)
{
    COuter outer;
    CComPtr<IBaseFilter> pRefused;
    // An aggregated object may be created only through IUnknown, since the outer object needs the
    // non-delegating one. Asking for IBaseFilter directly must fail and leave the pointer empty.
    EXPECT_EQ(E_NOINTERFACE, CoCreateInstance(CLSID_QuarnelConverter, &outer, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                                              pRefused.PutVoid()));
    EXPECT_FALSE(pRefused);
    ASSERT_EQ(S_OK, CoCreateInstance(CLSID_QuarnelConverter, &outer, CLSCTX_INPROC_SERVER, IID_IUnknown,
                                     outer.m_pInner.PutVoid()));
    CComPtr<IQuarnelConv10> pControl;
    ASSERT_EQ(S_OK, outer.QueryInterface(IID_IQuarnelConv10, pControl.PutVoid()));
    // One reference is the test's own and one is pControl, whose AddRef went to the outer object.
    // The identity check below takes and returns a reference, so pFilter then brings the count to
    // 3, and the two resets bring it back to 1.
    EXPECT_EQ(2u, outer.m_cRef);
    EXPECT_EQ(static_cast<IUnknown *>(&outer), Identity(pControl.Get()));
    CComPtr<IBaseFilter> pFilter;
    ASSERT_EQ(S_OK, pControl->QueryInterface(IID_IBaseFilter, pFilter.PutVoid()));
    EXPECT_EQ(3u, outer.m_cRef);
    pFilter.Reset();
    pControl.Reset();
    EXPECT_EQ(1u, outer.m_cRef);
    // The delegated references are all back by now, so the last reference to the inner object goes
    // while outer is still whole.
    outer.m_pInner.Reset();
}

TEST_F(ObjectTest, ModuleCanUnloadOnlyWithoutLiveObjects)
{
    // RTLD_NOLOAD succeeds only if the module is already loaded, and it adds a reference to that
    // load. This keeps pfnCanUnloadNow callable even after CoFreeUnusedLibraries has let go of the
    // module.
    void *hModule = dlopen(CConverterModule::Path(), RTLD_NOW | RTLD_NOLOAD);
    ASSERT_NE(nullptr, hModule);
    auto pfnCanUnloadNow = reinterpret_cast<LPFNCANUNLOADNOW>(dlsym(hModule, "DllCanUnloadNow"));
    ASSERT_NE(nullptr, pfnCanUnloadNow);
    {
        CConverter converter = NewConverter();
        ASSERT_TRUE(converter.pFilter);
        EXPECT_EQ(S_FALSE, pfnCanUnloadNow());
    }
    EXPECT_EQ(S_OK, pfnCanUnloadNow());
    CoFreeUnusedLibraries();
    // Creating a converter must still work after the unused libraries were freed.
    CConverter again = NewConverter();
    EXPECT_TRUE(again.pFilter);
    // The converter is dropped before this test's handle is closed, so that its release still
    // finds the module's code loaded.
    again = CConverter();
    dlclose(hModule);
}

} // namespace
