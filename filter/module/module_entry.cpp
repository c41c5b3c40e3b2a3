// The converter module's entry points, its class-factory template and the
// filter setup record that registration hands to the filter mapper. The public
// declarations of what it exports are in quarnel/quarnelmodule.h, included here
// so that the definitions cannot drift from them.
#include <qbase/class_factory.h>
#include <qbase/setup.h>
#include <qds/uuids.h>
#include <quarnel/quarnelconv.h>
#include <quarnel/quarnelmodule.h>

#include <type_traits>

#include "filter/dump.h"

static_assert(std::is_same_v<decltype(&DllGetClassObject), PFN_QUARNEL_DLLGETCLASSOBJECT>);
static_assert(std::is_same_v<decltype(&DllCanUnloadNow), PFN_QUARNEL_DLLCANUNLOADNOW>);
static_assert(std::is_same_v<decltype(&DllRegisterServer), PFN_QUARNEL_DLLREGISTERSERVER>);
static_assert(std::is_same_v<decltype(&DllUnregisterServer), PFN_QUARNEL_DLLUNREGISTERSERVER>);

namespace {
const AMOVIESETUP_MEDIATYPE kInputPinType = {&MEDIATYPE_NULL, &MEDIASUBTYPE_NULL};

const AMOVIESETUP_PIN kInputPin = {
    u"Input", FALSE, FALSE, FALSE, FALSE, &CLSID_NULL, u"Output", 1, &kInputPinType,
};

const AMOVIESETUP_FILTER kConverterSetup = {
    &CLSID_QuarnelConverter, u"QuarnelConverter", MERIT_DO_NOT_USE, 1, &kInputPin,
};
} // namespace

QRT_API CFactoryTemplate g_Templates[] = {
    {u"QuarnelConv", &CLSID_QuarnelConverter, CreateDumpObject, nullptr, &kConverterSetup},
};
QRT_API int g_cTemplates = sizeof(g_Templates) / sizeof(g_Templates[0]);

BOOL WINAPI DllMain(HINSTANCE hInstance, DWORD dwReason, LPVOID pv) { return DllEntryPoint(hInstance, dwReason, pv); }
QBASE_MODULE_DLLMAIN(DllMain)

STDAPI DllRegisterServer() { return AMovieDllRegisterServer2(TRUE); }

STDAPI DllUnregisterServer() { return AMovieDllRegisterServer2(FALSE); }
