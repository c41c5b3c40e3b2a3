// A module built on the base classes: one sink filter and three creation
// routines that fail, with the module entry points a real module has.
#include <new>

#include <qbase/streams.h>

#include "test_module_ids.h"

namespace {

class CTestSink;

class CTestSinkPin : public CRenderedInputPin {
public:
    CTestSinkPin(CBaseFilter *pFilter, CCritSec *pLock, HRESULT *phr)
        : CRenderedInputPin(NAME("Test sink pin"), pFilter, pLock, phr, u"Input")
    {}
    HRESULT CheckMediaType(const CMediaType *pmt) override
    {
        // Only the major type is examined, so audio of any subtype or format connects.
        return IsEqualGUID(*pmt->Type(), MEDIATYPE_Audio) ? S_OK : E_FAIL;
    }
};

class CTestSink : public CBaseFilter {
public:
    // The lock's address is handed to the base before the lock is constructed, so the base may
    // store it but not use it yet. The lock is declared before the pin, which also receives it.
    CTestSink(LPUNKNOWN pUnk, HRESULT *phr)
        : CBaseFilter(NAME("Test sink"), pUnk, &m_csFilter, CLSID_QdsTestSink), m_pin(this, &m_csFilter, phr)
    {}
    int GetPinCount() override { return 1; }
    CBasePin *GetPin(int n) override { return n == 0 ? &m_pin : nullptr; }

private:
    CCritSec m_csFilter;
    CTestSinkPin m_pin;
};

class CFailingObject : public CUnknown {
public:
    // The allocation succeeds but the failure code is set, so the creator gets a non-null object
    // that it has to discard.
    CFailingObject(LPUNKNOWN pUnk, HRESULT *phr) : CUnknown(NAME("Failing object"), pUnk)
    {
        *phr = QDS_TEST_CREATE_FAILURE;
    }
};

// Running out of memory yields null instead of an exception leaving the callback.
CUnknown *CALLBACK CreateTestSink(LPUNKNOWN pUnk, HRESULT *phr) { return new (std::nothrow) CTestSink(pUnk, phr); }

CUnknown *CALLBACK CreateFailingObject(LPUNKNOWN pUnk, HRESULT *phr)
{
    return new (std::nothrow) CFailingObject(pUnk, phr);
}

// Returns null and leaves the result untouched, unlike CreateNullWithFailure, which gives a
// reason.
CUnknown *CALLBACK CreateNullObject(LPUNKNOWN, HRESULT *) { return nullptr; }

CUnknown *CALLBACK CreateNullWithFailure(LPUNKNOWN, HRESULT *phr)
{
    *phr = QDS_TEST_CREATE_FAILURE;
    return nullptr;
}

const AMOVIESETUP_MEDIATYPE sudPinTypes = {&MEDIATYPE_NULL, &MEDIASUBTYPE_NULL};
const AMOVIESETUP_PIN sudPins = {u"Input", FALSE, FALSE, FALSE, FALSE, &CLSID_NULL, u"Output", 1, &sudPinTypes};
// MERIT_DO_NOT_USE keeps the filter out of automatic graph building; it has to be created by its
// class id.
const AMOVIESETUP_FILTER sudTestSink = {&CLSID_QdsTestSink, u"QdsTestSinkFilter", MERIT_DO_NOT_USE, 1, &sudPins};

} // namespace

// The base classes find the table and its count by these exact names. Only the first entry carries
// filter setup data; the others are registered as plain classes.
QRT_API CFactoryTemplate g_Templates[] = {
    {u"QdsTestSink", &CLSID_QdsTestSink, CreateTestSink, nullptr, &sudTestSink},
    {u"QdsTestFailing", &CLSID_QdsTestFailingObject, CreateFailingObject, nullptr, nullptr},
    {u"QdsTestNull", &CLSID_QdsTestNullObject, CreateNullObject, nullptr, nullptr},
    {u"QdsTestNullFailure", &CLSID_QdsTestNullWithFailure, CreateNullWithFailure, nullptr, nullptr},
};
QRT_API int g_cTemplates = sizeof(g_Templates) / sizeof(g_Templates[0]);

BOOL WINAPI DllMain(HINSTANCE hInstance, DWORD dwReason, LPVOID pv) { return DllEntryPoint(hInstance, dwReason, pv); }
QBASE_MODULE_DLLMAIN(DllMain)

STDAPI DllRegisterServer() { return AMovieDllRegisterServer2(TRUE); }

STDAPI DllUnregisterServer() { return AMovieDllRegisterServer2(FALSE); }
