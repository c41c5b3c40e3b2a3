// The module side of the base classes, through a real module: registration
// with the runtime's filter mapper, DllGetClassObject, the class factory's
// CreateInstance, aggregation with one reference count, and DllCanUnloadNow.
#include <dlfcn.h>

#include <string>

#include <gtest/gtest.h>

#include <qbase/streams.h>
#include <qrt/registry.h>
#include <qrt/strings.h>

#include "tests/platform_dshow/test_module_ids.h"
#include <qrt/com_ptr.h>

namespace {

// Tests a filter module from outside, the way COM uses it: loaded with dlopen, its entry points
// looked up by name, and its effects seen in registry records, returned interfaces and reference
// counts. The helpers below build registry key names, read values with a marker for missing ones,
// and fetch class factories. The module is shared by the tests and counts its live objects and
// locks across them, so a test has to release what it created; a final S_OK from DllCanUnloadNow
// shows that it did.
void *Module()
{
    // The static loads the module once, on first use, and it stays loaded for the rest of the
    // process. RTLD_LOCAL keeps its symbols out of the global lookup, so the tests reach its entry
    // points through dlsym.
    static void *hModule = dlopen(QDS_TEST_MODULE_PATH, RTLD_NOW | RTLD_LOCAL);
    return hModule;
}

// Function is a complete function pointer type. Nothing compares it with the exported function, so
// it must match the real signature.
template <typename Function>
Function Entry(const char *pszName)
{
    return reinterpret_cast<Function>(dlsym(Module(), pszName));
}

HRESULT CallRegisterServer(const char *pszName) { return Entry<HRESULT (*)()>(pszName)(); }

HRESULT GetClassObject(REFCLSID clsid, REFIID riid, void **ppv)
{
    return Entry<LPFNGETCLASSOBJECT>("DllGetClassObject")(clsid, riid, ppv);
}

HRESULT CanUnloadNow() { return Entry<LPFNCANUNLOADNOW>("DllCanUnloadNow")(); }

std::u16string GuidText(REFGUID guid)
{
    // CHARS_IN_GUID counts the braces and the terminating null, so the array can be turned into a
    // string directly.
    WCHAR achGuid[CHARS_IN_GUID];
    StringFromGUID2(guid, achGuid, CHARS_IN_GUID);
    return achGuid;
}

std::u16string ClassKey(REFCLSID clsid) { return u"CLSID\\" + GuidText(clsid); }

// The filter record is stored under the category's class id and not under the filter's own class
// key, so registration has two places to write and to clear.
std::u16string FilterKey(REFCLSID clsid)
{
    return u"CLSID\\" + GuidText(CLSID_LegacyAmFilterCategory) + u"\\Instance\\" + GuidText(clsid);
}

bool KeyExists(const std::u16string &key)
{
    HKEY hKey = nullptr;
    if (RegOpenKeyExW(HKEY_CLASSES_ROOT, key.c_str(), 0, KEY_READ, &hKey) != 0) {
        return false;
    }
    RegCloseKey(hKey);
    return true;
}

// The value's text, or "<missing>".
std::u16string ReadString(const std::u16string &key, LPCWSTR pszName)
{
    HKEY hKey = nullptr;
    if (RegOpenKeyExW(HKEY_CLASSES_ROOT, key.c_str(), 0, KEY_READ, &hKey) != 0) {
        return u"<missing>";
    }
    WCHAR achValue[1024] = {};
    // The size offered is one character short of the zeroed buffer, 2046 of 2048 bytes, so the
    // text ends in a null even if the stored value has none.
    DWORD cbValue = sizeof(achValue) - sizeof(WCHAR);
    const LSTATUS lStatus =
        RegQueryValueExW(hKey, pszName, nullptr, nullptr, reinterpret_cast<BYTE *>(achValue), &cbValue);
    RegCloseKey(hKey);
    // A missing key and a missing value give the same marker, so a comparison with real text fails
    // readably in both cases.
    return lStatus == 0 ? std::u16string(achValue) : u"<missing>";
}

DWORD ReadDword(const std::u16string &key, LPCWSTR pszName)
{
    HKEY hKey = nullptr;
    // Stands for a missing key or value. It differs from 0, so a check for a stored 0 cannot pass
    // because nothing was written.
    DWORD dwValue = 0xFFFFFFFF;
    if (RegOpenKeyExW(HKEY_CLASSES_ROOT, key.c_str(), 0, KEY_READ, &hKey) == 0) {
        DWORD cbValue = sizeof(dwValue);
        RegQueryValueExW(hKey, pszName, nullptr, nullptr, reinterpret_cast<BYTE *>(&dwValue), &cbValue);
        RegCloseKey(hKey);
    }
    return dwValue;
}

// The factory counts as a live object of the module. Where the result is used as a temporary, it
// is released at the end of that statement.
CComPtr<IClassFactory> Factory(REFCLSID clsid)
{
    CComPtr<IClassFactory> factory;
    EXPECT_EQ(S_OK, GetClassObject(clsid, IID_IClassFactory, factory.PutVoid()));
    return factory;
}

// A host object that aggregates the filter: counts its own references and
// answers every query itself.
class COuter final : public IUnknown {
public:
    virtual ~COuter() = default;
    STDMETHODIMP QueryInterface(REFIID, void **ppv) override
    {
        *ppv = this;
        AddRef();
        return S_OK;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return ++m_cRef; }
    // Counts without deleting, because the object lives on the test's stack and its count is read
    // after the references are gone.
    STDMETHODIMP_(ULONG) Release() override { return --m_cRef; }

    // Starts at 1 for the test itself, so a return to 1 means that the module holds nothing more.
    ULONG m_cRef = 1;
};

} // namespace

TEST(ModuleRegistration, RegisterWritesClassAndFilterRecordsAndUnregisterRemovesThem)
{
    ASSERT_NE(nullptr, Module()) << dlerror();
    ASSERT_EQ(S_OK, CallRegisterServer("DllRegisterServer"));
    ASSERT_EQ(S_OK, CallRegisterServer("DllRegisterServer")) << "registering again replaces the records";

    const std::u16string classKey = ClassKey(CLSID_QdsTestSink);
    // A null value name reads the key's default value, where the class record keeps its display
    // name.
    EXPECT_EQ(u"QdsTestSink", ReadString(classKey, nullptr));
    EXPECT_EQ(qrt::ToUtf16(QDS_TEST_MODULE_PATH), ReadString(classKey + u"\\InprocServer32", nullptr));
    EXPECT_EQ(u"Both", ReadString(classKey + u"\\InprocServer32", u"ThreadingModel"));
    EXPECT_EQ(u"QdsTestNull", ReadString(ClassKey(CLSID_QdsTestNullObject), nullptr));

    const std::u16string filterKey = FilterKey(CLSID_QdsTestSink);
    EXPECT_EQ(u"QdsTestSinkFilter", ReadString(filterKey, u"FriendlyName"));
    EXPECT_EQ(GuidText(CLSID_QdsTestSink), ReadString(filterKey, u"CLSID"));
    EXPECT_EQ(MERIT_DO_NOT_USE, ReadDword(filterKey, u"Merit"));
    // The pin is an input, so its flag is a stored 0, which ReadDword tells apart from a missing
    // value.
    EXPECT_EQ(0u, ReadDword(filterKey + u"\\Pins\\Input", u"Output"));
    EXPECT_EQ(u"Output", ReadString(filterKey + u"\\Pins\\Input", u"ConnectsToPin"));
    EXPECT_EQ(GuidText(GUID_NULL), ReadString(filterKey + u"\\Pins\\Input\\Types\\0", u"MajorType"));
    // Type 0 exists and type 1 does not, even after registering twice, so the second call did not
    // append a copy.
    EXPECT_FALSE(KeyExists(filterKey + u"\\Pins\\Input\\Types\\1"));
    // This class does have a class record, as checked above; only the filter record is left out.
    EXPECT_FALSE(KeyExists(FilterKey(CLSID_QdsTestNullObject))) << "a template without setup data is no filter";

    ASSERT_EQ(S_OK, CallRegisterServer("DllUnregisterServer"));
    EXPECT_FALSE(KeyExists(classKey));
    EXPECT_FALSE(KeyExists(ClassKey(CLSID_QdsTestNullObject)));
    EXPECT_FALSE(KeyExists(filterKey));
    EXPECT_EQ(S_OK, CallRegisterServer("DllUnregisterServer")) << "a filter that is not registered is no failure";
}

TEST(ModuleRegistration, RegisteredModuleIsCreatedThroughTheRegistry)
{
    ASSERT_EQ(S_OK, CallRegisterServer("DllRegisterServer"));
    CComPtr<IBaseFilter> filter;
    // Nothing is loaded by path here: the runtime has to find the module through the class record
    // that registration has just written.
    ASSERT_EQ(S_OK,
              CoCreateInstance(CLSID_QdsTestSink, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter, filter.PutVoid()));
    CLSID clsid = GUID_NULL;
    EXPECT_EQ(S_OK, filter->GetClassID(&clsid));
    EXPECT_EQ(CLSID_QdsTestSink, clsid);
    filter.Reset();
    EXPECT_EQ(S_OK, CallRegisterServer("DllUnregisterServer"));
}

// The mapper records the same filter through either interface.
TEST(FilterMapper, SetupRecordIsTheSameThroughBothMapperInterfaces)
{
    // Two types on one pin let the test look at an index above 0 and see whether a second
    // registration appends further ones.
    static const AMOVIESETUP_MEDIATYPE types[] = {{&MEDIATYPE_Audio, &MEDIASUBTYPE_PCM},
                                                  {&MEDIATYPE_Audio, &MEDIASUBTYPE_IEEE_FLOAT}};
    // The input is marked as rendered, and the output as able to have no instance or many. The
    // output lists no media types, so its count is 0 and its list is null.
    static const AMOVIESETUP_PIN pins[] = {{u"In", TRUE, FALSE, FALSE, FALSE, nullptr, nullptr, 2, types},
                                           {u"Out", FALSE, TRUE, TRUE, TRUE, &CLSID_NULL, u"In", 0, nullptr}};
    // The class id serves only as a key for the record; this test creates no object of that class.
    static const AMOVIESETUP_FILTER setup = {&CLSID_QdsTestFailingObject, u"Mapped", 0x600000, 2, pins};

    for (const bool bVersion2 : {true, false}) {
        SCOPED_TRACE(bVersion2 ? "IFilterMapper2" : "IFilterMapper");
        CComPtr<IUnknown> mapper;
        ASSERT_EQ(S_OK, CoCreateInstance(bVersion2 ? CLSID_FilterMapper2 : CLSID_FilterMapper, nullptr,
                                         CLSCTX_INPROC_SERVER, IID_IUnknown, mapper.PutVoid()));
        auto fm2 = mapper.Query<IFilterMapper2>(IID_IFilterMapper2);
        auto fm1 = mapper.Query<IFilterMapper>(IID_IFilterMapper);
        // Applies one setup record through the interface that bVersion2 selects, so that the
        // checks below are the same for both.
        auto apply = [&](BOOL bRegister) {
            return bVersion2 ? AMovieSetupRegisterFilter2(&setup, fm2.Get(), bRegister)
                             : AMovieSetupRegisterFilter(&setup, fm1.Get(), bRegister);
        };
        ASSERT_EQ(S_OK, apply(TRUE));
        ASSERT_EQ(S_OK, apply(TRUE));

        const std::u16string key = FilterKey(CLSID_QdsTestFailingObject);
        EXPECT_EQ(u"Mapped", ReadString(key, u"FriendlyName"));
        EXPECT_EQ(0x600000u, ReadDword(key, u"Merit"));
        EXPECT_EQ(1u, ReadDword(key + u"\\Pins\\In", u"Rendered"));
        EXPECT_EQ(1u, ReadDword(key + u"\\Pins\\Out", u"Many"));
        EXPECT_EQ(GuidText(MEDIASUBTYPE_IEEE_FLOAT), ReadString(key + u"\\Pins\\In\\Types\\1", u"SubType"));
        EXPECT_FALSE(KeyExists(key + u"\\Pins\\In\\Types\\2")) << "registering again does not add types";

        ASSERT_EQ(S_OK, apply(FALSE));
        EXPECT_FALSE(KeyExists(key));
        // Asked directly, the mapper reports a record that is already gone as an error, whereas
        // the module's DllUnregisterServer returned S_OK for a filter that was not registered.
        EXPECT_EQ(HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND),
                  bVersion2 ? fm2->UnregisterFilter(nullptr, nullptr, CLSID_QdsTestFailingObject)
                            : fm1->UnregisterFilter(CLSID_QdsTestFailingObject));
    }
}

TEST(ModuleEntryPoints, GetClassObjectTestsTheInterfaceBeforeTheClassId)
{
    // An id made up for the test, one the module has no template for.
    const CLSID CLSID_Unknown = {0x12345678, 0, 0, {0, 0, 0, 0, 0, 0, 0, 1}};
    struct Case {
        const char *pszName;
        const CLSID &clsid;
        const IID &iid;
        // The row with both an unknown class and a wrong interface settles the order: it returns
        // E_NOINTERFACE, so the interface was tested first. With the order reversed it would
        // return CLASS_E_CLASSNOTAVAILABLE.
        HRESULT hrExpected;
    } const cases[] = {
        {"factory of a template", CLSID_QdsTestSink, IID_IClassFactory, S_OK},
        {"unknown of a template", CLSID_QdsTestSink, IID_IUnknown, S_OK},
        {"factory of another class", CLSID_Unknown, IID_IClassFactory, CLASS_E_CLASSNOTAVAILABLE},
        {"other interface of another class", CLSID_Unknown, IID_IBaseFilter, E_NOINTERFACE},
        {"other interface of a template", CLSID_QdsTestSink, IID_IBaseFilter, E_NOINTERFACE},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.pszName);
        CComPtr<IUnknown> object;
        EXPECT_EQ(c.hrExpected, GetClassObject(c.clsid, c.iid, object.PutVoid()));
        // The pointer must be set exactly when the call succeeds, so a refusal hands out nothing
        // to release.
        EXPECT_EQ(SUCCEEDED(c.hrExpected), static_cast<bool>(object));
    }
    EXPECT_EQ(E_POINTER, GetClassObject(CLSID_QdsTestSink, IID_IClassFactory, nullptr));
    EXPECT_EQ(S_OK, CanUnloadNow());
}

TEST(ModuleEntryPoints, CreateInstanceFollowsTheFactoryRules)
{
    COuter outer;
    struct Case {
        const char *pszName;
        const CLSID &clsid;
        IUnknown *pOuter;
        const IID &iid;
        // An aggregated object may be asked only for IUnknown at creation, because the outer
        // object needs the inner one's own unknown to control it. The last two rows differ in
        // whether a failure was reported along with the missing object: a reported code is
        // returned as it is, and without one the factory answers E_OUTOFMEMORY.
        HRESULT hrExpected;
    } const cases[] = {
        {"plain object", CLSID_QdsTestSink, nullptr, IID_IBaseFilter, S_OK},
        {"aggregated, inner unknown", CLSID_QdsTestSink, &outer, IID_IUnknown, S_OK},
        {"aggregated, other interface", CLSID_QdsTestSink, &outer, IID_IBaseFilter, E_NOINTERFACE},
        {"interface the object lacks", CLSID_QdsTestSink, nullptr, IID_IMemAllocator, E_NOINTERFACE},
        {"object reporting a failure", CLSID_QdsTestFailingObject, nullptr, IID_IUnknown, QDS_TEST_CREATE_FAILURE},
        {"no object, no failure", CLSID_QdsTestNullObject, nullptr, IID_IUnknown, E_OUTOFMEMORY},
        {"no object, a failure", CLSID_QdsTestNullWithFailure, nullptr, IID_IUnknown, QDS_TEST_CREATE_FAILURE},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.pszName);
        CComPtr<IClassFactory> factory = Factory(c.clsid);
        // Starts as a non-null pointer so that the check below proves a failed call overwrote it
        // with null.
        void *pv = &outer;
        EXPECT_EQ(c.hrExpected, factory->CreateInstance(c.pOuter, c.iid, &pv));
        EXPECT_EQ(SUCCEEDED(c.hrExpected), pv != nullptr) << "a failure leaves NULL";
        if (pv != nullptr) {
            // In the aggregated case this is the inner unknown, whose release ends the inner
            // object without going through outer.
            static_cast<IUnknown *>(pv)->Release();
        }
        // The factory itself counts as alive, so it must go before the module can report that it
        // may be unloaded.
        factory.Reset();
        EXPECT_EQ(S_OK, CanUnloadNow()) << "every object made was deleted";
    }
    EXPECT_EQ(E_POINTER, Factory(CLSID_QdsTestSink)->CreateInstance(nullptr, IID_IUnknown, nullptr));
    // Neither the successful aggregation nor the refused one may leave a reference on the outer
    // object.
    EXPECT_EQ(1u, outer.m_cRef);
}

TEST(ModuleEntryPoints, CanUnloadNowCountsLiveObjectsAndServerLocks)
{
    CComPtr<IClassFactory> factory = Factory(CLSID_QdsTestSink);
    EXPECT_EQ(S_FALSE, CanUnloadNow()) << "the factory itself is alive";
    CComPtr<IUnknown> object;
    ASSERT_EQ(S_OK, factory->CreateInstance(nullptr, IID_IUnknown, object.PutVoid()));
    EXPECT_EQ(S_OK, factory->LockServer(TRUE));
    // Factory and object are both released here, so the S_FALSE that follows can come only from
    // the server lock.
    factory.Reset();
    object.Reset();
    EXPECT_EQ(S_FALSE, CanUnloadNow()) << "a server lock is held";
    // The lock belongs to the module and not to the factory that took it, so a new factory can
    // undo it. That factory is a temporary and is gone before the check below.
    Factory(CLSID_QdsTestSink)->LockServer(FALSE);
    EXPECT_EQ(S_OK, CanUnloadNow());
}

TEST(Aggregation, InnerPartsCountOnTheOuterObject)
{
    COuter outer;
    CComPtr<IUnknown> inner;
    // The inner unknown keeps a count of its own, so creating the object leaves the outer count at
    // 1.
    ASSERT_EQ(S_OK, Factory(CLSID_QdsTestSink)->CreateInstance(&outer, IID_IUnknown, inner.PutVoid()));
    ASSERT_EQ(1u, outer.m_cRef);

    CComPtr<IBaseFilter> filter = inner.Query<IBaseFilter>(IID_IBaseFilter);
    ASSERT_TRUE(filter);
    EXPECT_EQ(2u, outer.m_cRef) << "the filter's reference counts on the outer object";
    CComPtr<IPin> pin;
    ASSERT_EQ(S_OK, filter->FindPin(u"Input", pin.Put()));
    EXPECT_EQ(3u, outer.m_cRef) << "so does the pin's";
    CComPtr<IUnknown> identity = filter.Query<IUnknown>(IID_IUnknown);
    // COuter answers any query with itself, so getting its address back proves that the filter
    // passed the query on and did not answer it.
    EXPECT_EQ(static_cast<IUnknown *>(&outer), identity.Get()) << "queries go to the outer object";
    identity.Reset();

    // The result is 2, so the inner count stood at 1 although the filter and pin interfaces were
    // in use.
    EXPECT_EQ(2u, inner->AddRef()) << "the inner count is untouched";
    EXPECT_EQ(1u, inner->Release());
    // The pin and the filter go before inner: their references count on outer and do not keep the
    // inner object alive, so releasing inner first would destroy it while they still pointed to
    // it.
    pin.Reset();
    filter.Reset();
    EXPECT_EQ(1u, outer.m_cRef);
    inner.Reset();
    EXPECT_EQ(S_OK, CanUnloadNow());
}

TEST(Aggregation, PlainObjectHasOneCountForFilterAndPin)
{
    CComPtr<IBaseFilter> filter;
    ASSERT_EQ(S_OK, Factory(CLSID_QdsTestSink)->CreateInstance(nullptr, IID_IBaseFilter, filter.PutVoid()));
    CComPtr<IPin> pin;
    ASSERT_EQ(S_OK, filter->FindPin(u"Input", pin.Put()));
    // filter and pin hold one reference each, so a third taken through the pin gives 3, and a
    // fourth taken through the filter gives 4. Two separate counts would not run on like this.
    EXPECT_EQ(3u, pin->AddRef());
    EXPECT_EQ(4u, filter->AddRef());
    EXPECT_EQ(3u, filter->Release());
    EXPECT_EQ(2u, pin->Release());
    // Leaves the pin's reference as the last one; it must keep the whole filter alive, since the
    // pin is part of it.
    filter.Reset();
    EXPECT_EQ(S_FALSE, CanUnloadNow()) << "the pin's reference keeps the object";
    pin.Reset();
    EXPECT_EQ(S_OK, CanUnloadNow()) << "the last reference, through the pin, deleted it";
}
