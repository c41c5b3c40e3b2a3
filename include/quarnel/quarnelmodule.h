// The entry points that the converter module quarnelconv.so exports, for hosts
// that load it themselves with dlopen instead of going through CoCreateInstance.
//
// Every function uses the C calling convention of the platform (STDMETHODCALLTYPE
// is empty on Linux: the System V x86-64 ABI) and C linkage, so dlsym finds it
// under its plain name; the two data symbols are global variables, unmangled as
// well. The module is loaded with RTLD_NOW | RTLD_LOCAL; it needs libquarnelrt.so
// from the same installation, which it finds through its RUNPATH ($ORIGIN/..).
//
//     void *hModule = dlopen("/usr/local/lib/quarnel/quarnelconv.so", RTLD_NOW | RTLD_LOCAL);
//     auto pfnGet = reinterpret_cast<PFN_QUARNEL_DLLGETCLASSOBJECT>(dlsym(hModule, QUARNEL_SYM_DLLGETCLASSOBJECT));
//     IClassFactory *pFactory = nullptr;
//     HRESULT hr = pfnGet(CLSID_QuarnelConverter, IID_IClassFactory, reinterpret_cast<void **>(&pFactory));
//
// Keep the module loaded while any object it made is alive; DllCanUnloadNow says
// when it may go.
#pragma once

#include <qrt/com.h>

// The record type of the class-factory templates; its layout is declared in
// <qbase/class_factory.h> (name, class id, creation routine, initialisation
// routine, filter setup record).
struct CFactoryTemplate;

// File name of the module, installed in <libdir>/quarnel.
#define QUARNEL_MODULE_FILE_NAME "quarnelconv.so"

// Symbol names for dlsym.
#define QUARNEL_SYM_DLLGETCLASSOBJECT "DllGetClassObject"
#define QUARNEL_SYM_DLLCANUNLOADNOW "DllCanUnloadNow"
#define QUARNEL_SYM_DLLREGISTERSERVER "DllRegisterServer"
#define QUARNEL_SYM_DLLUNREGISTERSERVER "DllUnregisterServer"
#define QUARNEL_SYM_TEMPLATES "g_Templates"
#define QUARNEL_SYM_TEMPLATE_COUNT "g_cTemplates"

using PFN_QUARNEL_DLLGETCLASSOBJECT = HRESULT(STDMETHODCALLTYPE *)(REFCLSID rclsid, REFIID riid, void **ppv);
using PFN_QUARNEL_DLLCANUNLOADNOW = HRESULT(STDMETHODCALLTYPE *)();
using PFN_QUARNEL_DLLREGISTERSERVER = HRESULT(STDMETHODCALLTYPE *)();
using PFN_QUARNEL_DLLUNREGISTERSERVER = HRESULT(STDMETHODCALLTYPE *)();

extern "C" {
// The class factory of rclsid. riid must be IID_IUnknown or IID_IClassFactory,
// else E_NOINTERFACE (tested first); a class the module does not make gives
// CLASS_E_CLASSNOTAVAILABLE; E_OUTOFMEMORY when the factory cannot be made.
// On success *ppv holds one reference.
QRT_API HRESULT STDMETHODCALLTYPE DllGetClassObject(REFCLSID rclsid, REFIID riid, void **ppv);

// S_OK when no object of the module is alive and no server lock is held (the
// module may be unloaded), S_FALSE otherwise.
QRT_API HRESULT STDMETHODCALLTYPE DllCanUnloadNow();

// Writes the module's classes into the registry (HKEY_CLASSES_ROOT\CLSID\{clsid}
// with InprocServer32 = this module's path, ThreadingModel "Both") and its
// filter into the filter mapper. COM must be initialised. S_OK, or the failing
// registry call's HRESULT_FROM_WIN32 code.
QRT_API HRESULT STDMETHODCALLTYPE DllRegisterServer();

// Removes the filter from the mapper and then the classes' registry keys. S_OK
// also when nothing was registered.
QRT_API HRESULT STDMETHODCALLTYPE DllUnregisterServer();
}

// The module's class-factory templates, g_cTemplates of them (one: the converter,
// "QuarnelConv", CLSID_QuarnelConverter).
extern QRT_API CFactoryTemplate g_Templates[];
extern QRT_API int g_cTemplates;
