// The converter module's entry points, its class-factory template and the
// filter setup record that registration hands to the filter mapper.
#include <qbase/class_factory.h>
#include <qbase/setup.h>
#include <qds/uuids.h>
#include <quarnel/quarnelconv.h>

#include "filter/dump.h"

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

BOOL WINAPI DllMain(HINSTANCE hInstance, DWORD dwReason, LPVOID pv)
{
    return DllEntryPoint(hInstance, dwReason, pv);
}
QBASE_MODULE_DLLMAIN(DllMain)

STDAPI DllRegisterServer()
{
    return AMovieDllRegisterServer2(TRUE);
}

STDAPI DllUnregisterServer()
{
    return AMovieDllRegisterServer2(FALSE);
}
