/*
 * Hands out the class objects of two built-in classes, the filter mapper and the filter graph.
 * QrtGetBuiltinClassObject picks a static factory by CLSID through FindFactory and asks it for the
 * wanted interface; the client then calls CreateInstance, which runs the routine stored in that
 * factory. The factories hold nothing but that routine, so calls share no changing state and need
 * no lock.
 */
#include <qrt_internal/builtin_classes.h>

#include <new>

#include <qds/interfaces.h>

#include "filter_graph.h"
#include "filter_mapper.h"

namespace {

// Makes a new object with one reference.
using CreateRoutine = IUnknown *(*)();

// The cast picks one base, because the class reaches IUnknown through more than one interface. A
// failed allocation stays null through the cast and becomes E_OUTOFMEMORY in CreateInstance.
IUnknown *CreateFilterMapper() { return static_cast<IFilterMapper2 *>(new (std::nothrow) CFilterMapper()); }

IUnknown *CreateFilterGraph() { return static_cast<IGraphBuilder *>(new (std::nothrow) CFilterGraph()); }

// The class object of a built-in class; a static object, so its reference
// count does not govern its life.
class CBuiltinClassFactory final : public IClassFactory {
public:
    // Being constexpr, it lets the two globals below be initialized before any dynamic initializer
    // runs.
    explicit constexpr CBuiltinClassFactory(CreateRoutine pfnCreate) : m_pfnCreate(pfnCreate) {}

    STDMETHODIMP QueryInterface(REFIID riid, void **ppv) override
    {
        if (ppv == nullptr) {
            return E_POINTER;
        }
        if (!IsEqualIID(riid, IID_IUnknown) && !IsEqualIID(riid, IID_IClassFactory)) {
            *ppv = nullptr;
            return E_NOINTERFACE;
        }
        *ppv = static_cast<IClassFactory *>(this);
        return S_OK;
    }
    // Fixed counts: nothing is counted, and Release never reports 0.
    STDMETHODIMP_(ULONG) AddRef() override { return 2; }
    STDMETHODIMP_(ULONG) Release() override { return 1; }

    STDMETHODIMP CreateInstance(IUnknown *pUnkOuter, REFIID riid, void **ppv) override
    {
        if (ppv == nullptr) {
            return E_POINTER;
        }
        *ppv = nullptr;
        if (pUnkOuter != nullptr) {
            return CLASS_E_NOAGGREGATION;
        }
        IUnknown *pObject = m_pfnCreate();
        if (pObject == nullptr) {
            return E_OUTOFMEMORY;
        }
        // QueryInterface takes the caller's reference and Release drops the creation one. If the
        // interface is refused, that Release is the last and destroys the object.
        const HRESULT hr = pObject->QueryInterface(riid, ppv);
        pObject->Release();
        return hr;
    }
    STDMETHODIMP LockServer(BOOL) override { return S_OK; }

private:
    CreateRoutine m_pfnCreate;
};

CBuiltinClassFactory g_FilterMapperFactory(CreateFilterMapper);
CBuiltinClassFactory g_FilterGraphFactory(CreateFilterGraph);

IClassFactory *FindFactory(REFCLSID rclsid)
{
    // Two CLSIDs share each factory, so both create the same kind of object.
    if (IsEqualCLSID(rclsid, CLSID_FilterMapper2) || IsEqualCLSID(rclsid, CLSID_FilterMapper)) {
        return &g_FilterMapperFactory;
    }
    if (IsEqualCLSID(rclsid, CLSID_FilterGraph) || IsEqualCLSID(rclsid, CLSID_FilterGraphNoThread)) {
        return &g_FilterGraphFactory;
    }
    return nullptr;
}

} // namespace

HRESULT QrtGetBuiltinClassObject(REFCLSID rclsid, REFIID riid, void **ppv)
{
    if (ppv == nullptr) {
        return E_POINTER;
    }
    *ppv = nullptr;
    IClassFactory *pFactory = FindFactory(rclsid);
    if (pFactory == nullptr) {
        return CLASS_E_CLASSNOTAVAILABLE;
    }
    return pFactory->QueryInterface(riid, ppv);
}
