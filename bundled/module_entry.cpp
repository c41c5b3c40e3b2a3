// The bundled components' module: its class table and its four entry points.
#include <qrt/com.h>
#include <quarnel/components.h>

#include <array>
#include <new>

#include "bundled/class_factory.h"
#include "bundled/class_registration.h"
#include "bundled/id3_tag_writer.h"
#include "bundled/mp4_encoder.h"
#include "bundled/tamo_encoder.h"
#include "bundled/vexa_writer.h"
#include "bundled/wave_tag_writer.h"

namespace {

const std::array<CComponentClass, 5> kClasses = {{
    {&CLSID_VexaWriter, u"Quarnel Ogg Vorbis writer", CVexaWriter::Create},
    {&CLSID_TamoEncoder, u"Quarnel Ogg Opus encoder", CTamoEncoder::Create},
    {&CLSID_Mp4Encoder, u"Quarnel AAC encoder", CMp4Encoder::Create},
    {&CLSID_TagWriter1002, u"Quarnel WAVE tag writer", CWaveTagWriter::Create},
    {&CLSID_TagWriter1001, u"Quarnel ID3v2 tag writer", CId3TagWriter::Create},
}};

} // namespace

STDAPI DllGetClassObject(REFCLSID rclsid, REFIID riid, void **ppv)
{
    if (ppv == nullptr) {
        return E_POINTER;
    }
    *ppv = nullptr;
    for (const CComponentClass &componentClass : kClasses) {
        if (*componentClass.pClsid == rclsid) {
            CComponentFactory *pFactory = new (std::nothrow) CComponentFactory(componentClass.pfnCreate);
            if (pFactory == nullptr) {
                return E_OUTOFMEMORY;
            }
            const HRESULT hr = pFactory->QueryInterface(riid, ppv);
            pFactory->Release();
            return hr;
        }
    }
    return CLASS_E_CLASSNOTAVAILABLE;
}

STDAPI DllCanUnloadNow()
{
    return CModuleState::CanUnload() ? S_OK : S_FALSE;
}

STDAPI DllRegisterServer()
{
    return CClassRegistration::RegisterAll(kClasses);
}

STDAPI DllUnregisterServer()
{
    return CClassRegistration::UnregisterAll(kClasses);
}
