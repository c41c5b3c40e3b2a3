/*
 * Writes filters, their pins and their media types to the registry below HKEY_CLASSES_ROOT, and
 * deletes them again. The registry is the only state kept between calls. The IFilterMapper2 form
 * of RegisterFilter records a whole filter at once; the IFilterMapper form builds it in steps,
 * RegisterFilter, RegisterPin, then RegisterPinType, where each later step needs the key made by
 * the one before. Both use the same path and write helpers, so the layout is the same. Enumerating
 * filters is not implemented.
 */
#include "filter_mapper.h"

#include <new>
#include <string>

#include <qrt/com.h>

#include "reg_key.h"

namespace {

using WideString = std::u16string;

WideString GuidText(REFGUID guid)
{
    // CHARS_IN_GUID has room for the braces, the dashes and the terminating null.
    WCHAR achGuid[CHARS_IN_GUID];
    StringFromGUID2(guid, achGuid, CHARS_IN_GUID);
    return WideString(achGuid);
}

// Builds CLSID\{category}\Instance\<instance>. The instance part is either a name chosen by the
// caller or the filter's CLSID as text, so registering and unregistering must pass the same one to
// reach the same key.
WideString InstanceKeyPath(REFCLSID category, const WideString &instance)
{
    return u"CLSID\\" + GuidText(category) + u"\\Instance\\" + instance;
}

// The IFilterMapper methods take no category or instance name, so they all meet at this key. It is
// also where the IFilterMapper2 methods go when both are null.
WideString LegacyKeyPath(REFCLSID clsidFilter)
{
    return InstanceKeyPath(CLSID_LegacyAmFilterCategory, GuidText(clsidFilter));
}

WideString PinKeyPath(const WideString &filterPath, LPCWSTR pszPin) { return filterPath + u"\\Pins\\" + pszPin; }

// Returns a reference to the caller's CLSID, not a copy, so that CLSID must outlive the use.
const CLSID &OrNull(const CLSID *pclsid) { return pclsid != nullptr ? *pclsid : CLSID_NULL; }

LPCWSTR OrEmpty(LPCWSTR psz) { return psz != nullptr ? psz : u""; }

// Runs the writes in order and stops at the first failure.
template <typename... Writes>
LSTATUS All(Writes... lStatus)
{
    // Each write is a callable, so a skipped one never touches the registry: if the second of
    // three fails, the third is not called and the second's status is returned.
    LSTATUS lResult = static_cast<LSTATUS>(ERROR_SUCCESS);
    ((lResult = lResult == static_cast<LSTATUS>(ERROR_SUCCESS) ? lStatus() : lResult), ...);
    return lResult;
}

HRESULT DeleteTree(const WideString &path)
{
    return HResultFromStatus(RegDeleteTreeW(HKEY_CLASSES_ROOT, path.c_str()));
}

// Writes the values of the filter's own key and leaves its subkeys alone, so pins already recorded
// there remain. CreateCategory uses it too, since a category is stored in the same form.
HRESULT WriteFilterKey(const WideString &path, REFCLSID clsid, LPCWSTR pszName, DWORD dwMerit)
{
    CRegKey key;
    LSTATUS lStatus = key.Create(HKEY_CLASSES_ROOT, path.c_str());
    if (lStatus == static_cast<LSTATUS>(ERROR_SUCCESS)) {
        lStatus = All([&] { return key.SetString(u"FriendlyName", pszName); },
                      [&] { return key.SetGuid(u"CLSID", clsid); }, [&] { return key.SetDword(u"Merit", dwMerit); });
    }
    return HResultFromStatus(lStatus);
}

// One form for the three sources of pin data: version 1 pins, version 2 pins and RegisterPin. It
// borrows its pointers, so the strings and CLSIDs must live until WritePinKey returns. pszName
// becomes a key name and must not be null; the other pointers may be.
struct PinRecord {
    LPCWSTR pszName;
    BOOL bRendered;
    BOOL bOutput;
    BOOL bZero;
    BOOL bMany;
    UINT cInstances;
    const CLSID *pclsConnectsToFilter;
    LPCWSTR pszConnectsToPin;
    const CLSID *pclsCategory;
};

HRESULT WritePinKey(const WideString &filterPath, const PinRecord &pin)
{
    CRegKey key;
    LSTATUS lStatus = key.Create(HKEY_CLASSES_ROOT, PinKeyPath(filterPath, pin.pszName).c_str());
    if (lStatus == static_cast<LSTATUS>(ERROR_SUCCESS)) {
        // Comparing with FALSE stores flags as 0 or 1, so a caller's -1 is written as 1. Null
        // pointers are written as CLSID_NULL or an empty string, so a complete record has the same
        // eight values whatever its source.
        lStatus = All([&] { return key.SetDword(u"Rendered", pin.bRendered != FALSE); },
                      [&] { return key.SetDword(u"Output", pin.bOutput != FALSE); },
                      [&] { return key.SetDword(u"Zero", pin.bZero != FALSE); },
                      [&] { return key.SetDword(u"Many", pin.bMany != FALSE); },
                      [&] { return key.SetDword(u"Instances", pin.cInstances); },
                      [&] { return key.SetGuid(u"ConnectsToFilter", OrNull(pin.pclsConnectsToFilter)); },
                      [&] { return key.SetString(u"ConnectsToPin", OrEmpty(pin.pszConnectsToPin)); },
                      [&] { return key.SetGuid(u"Category", OrNull(pin.pclsCategory)); });
    }
    return HResultFromStatus(lStatus);
}

// Appends one media type as Types\<n> below the pin's key.
HRESULT AddPinType(const WideString &pinPath, REFCLSID major, REFCLSID minor)
{
    CRegKey types;
    LSTATUS lStatus = types.Create(HKEY_CLASSES_ROOT, (pinPath + u"\\Types").c_str());
    DWORD cTypes = 0;
    if (lStatus == static_cast<LSTATUS>(ERROR_SUCCESS)) {
        // The number of existing subkeys is the next free name: with none the type goes to "0",
        // and with "0" and "1" present it goes to "2". Nothing looks for an equal type, so adding
        // the same pair twice stores it twice.
        lStatus = types.CountSubKeys(&cTypes);
    }
    CRegKey type;
    if (lStatus == static_cast<LSTATUS>(ERROR_SUCCESS)) {
        const std::string digits = std::to_string(cTypes);
        // The new key is created relative to the Types key, which therefore has to stay open until
        // here.
        lStatus = type.Create(types.Handle(), WideString(digits.begin(), digits.end()).c_str());
    }
    if (lStatus == static_cast<LSTATUS>(ERROR_SUCCESS)) {
        lStatus =
            All([&] { return type.SetGuid(u"MajorType", major); }, [&] { return type.SetGuid(u"SubType", minor); });
    }
    return HResultFromStatus(lStatus);
}

HRESULT AddPinTypes(const WideString &pinPath, UINT nTypes, const REGPINTYPES *pTypes)
{
    for (UINT t = 0; t < nTypes; t++) {
        // A null major or minor type is recorded as CLSID_NULL instead of being refused.
        const HRESULT hr = AddPinType(pinPath, OrNull(pTypes[t].clsMajorType), OrNull(pTypes[t].clsMinorType));
        if (FAILED(hr)) {
            return hr;
        }
    }
    return S_OK;
}

// Writes each pin's key, then its types below it. The first failure ends the loop and leaves the
// pins already written in place.
HRESULT WritePinsV1(const WideString &filterPath, const REGFILTER2 &rf2)
{
    for (ULONG p = 0; p < rf2.cPins; p++) {
        const REGFILTERPINS &rPin = rf2.rgPins[p];
        // The name is the pin's key name, so a pin without one cannot be stored.
        if (rPin.strName == nullptr) {
            return E_POINTER;
        }
        // Version 1 pins carry no instance count and no category, hence the 0 and the null.
        const PinRecord pin = {
            rPin.strName,          rPin.bRendered, rPin.bOutput, rPin.bZero, rPin.bMany, 0, rPin.clsConnectsToFilter,
            rPin.strConnectsToPin, nullptr};
        HRESULT hr = WritePinKey(filterPath, pin);
        if (SUCCEEDED(hr)) {
            hr = AddPinTypes(PinKeyPath(filterPath, rPin.strName), rPin.nMediaTypes, rPin.lpMediaType);
        }
        if (FAILED(hr)) {
            return hr;
        }
    }
    return S_OK;
}

// Version-2 pins have no names: they are recorded as "Pin <n>".
HRESULT WritePinsV2(const WideString &filterPath, const REGFILTER2 &rf2)
{
    for (ULONG p = 0; p < rf2.cPins2; p++) {
        const REGFILTERPINS2 &rPin = rf2.rgPins2[p];
        const std::string digits = std::to_string(p);
        const WideString name = u"Pin " + WideString(digits.begin(), digits.end());
        // Turns the flag bits into separate BOOLs: REG_PINFLAG_B_OUTPUT | REG_PINFLAG_B_MANY sets
        // bOutput and bMany and leaves the other two 0. The record points into the local name,
        // which lives until the end of this pass. Version 2 pins do not say what they connect to,
        // so those two fields are null.
        const PinRecord pin = {name.c_str(),
                               (rPin.dwFlags & REG_PINFLAG_B_RENDERER) != 0,
                               (rPin.dwFlags & REG_PINFLAG_B_OUTPUT) != 0,
                               (rPin.dwFlags & REG_PINFLAG_B_ZERO) != 0,
                               (rPin.dwFlags & REG_PINFLAG_B_MANY) != 0,
                               rPin.cInstances,
                               nullptr,
                               nullptr,
                               rPin.clsPinCategory};
        HRESULT hr = WritePinKey(filterPath, pin);
        if (SUCCEEDED(hr)) {
            hr = AddPinTypes(PinKeyPath(filterPath, name.c_str()), rPin.nMediaTypes, rPin.lpMediaType);
        }
        if (FAILED(hr)) {
            return hr;
        }
    }
    return S_OK;
}

// Tests that a key can be opened; the handle is not kept.
HRESULT UseKey(const WideString &path)
{
    CRegKey key;
    return HResultFromStatus(key.Open(HKEY_CLASSES_ROOT, path.c_str()));
}

} // namespace

STDMETHODIMP CFilterMapper::QueryInterface(REFIID riid, void **ppv)
{
    if (ppv == nullptr) {
        return E_POINTER;
    }
    // IUnknown is answered with the IFilterMapper2 pointer each time, as COM needs one fixed
    // IUnknown per object.
    if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IFilterMapper2)) {
        *ppv = static_cast<IFilterMapper2 *>(this);
    } else if (IsEqualIID(riid, IID_IFilterMapper)) {
        *ppv = static_cast<IFilterMapper *>(this);
    } else {
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    AddRef();
    return S_OK;
}

STDMETHODIMP_(ULONG) CFilterMapper::AddRef() { return ++m_cRef; }

STDMETHODIMP_(ULONG) CFilterMapper::Release()
{
    const ULONG cRef = --m_cRef;
    if (cRef == 0) {
        delete this;
    }
    return cRef;
}

STDMETHODIMP CFilterMapper::CreateCategory(REFCLSID clsidCategory, DWORD dwCategoryMerit, LPCWSTR Description)
{
    if (Description == nullptr) {
        return E_POINTER;
    }
    // The category is recorded as an instance of CLSID_ActiveMovieCategories, with its own CLSID
    // as the instance name.
    return WriteFilterKey(InstanceKeyPath(CLSID_ActiveMovieCategories, GuidText(clsidCategory)), clsidCategory,
                          Description, dwCategoryMerit);
}

STDMETHODIMP CFilterMapper::UnregisterFilter(const CLSID *pclsidCategory, LPCOLESTR szInstance, REFCLSID Filter)
{
    // The same defaults as in RegisterFilter, so passing the same arguments finds the same key. A
    // key that does not exist is reported as a failure here.
    const WideString instance = szInstance != nullptr ? WideString(szInstance) : GuidText(Filter);
    return DeleteTree(
        InstanceKeyPath(pclsidCategory != nullptr ? *pclsidCategory : CLSID_LegacyAmFilterCategory, instance));
}

STDMETHODIMP CFilterMapper::RegisterFilter(REFCLSID clsidFilter, LPCWSTR Name, IMoniker **ppMoniker,
                                           const CLSID *pclsidCategory, LPCOLESTR szInstance, const REGFILTER2 *prf2)
{
    if (ppMoniker != nullptr) {
        *ppMoniker = nullptr;
    }
    if (Name == nullptr || prf2 == nullptr) {
        return E_POINTER;
    }
    // Checked before anything is deleted, so a bad version leaves an earlier registration as it
    // was.
    if (prf2->dwVersion != 1 && prf2->dwVersion != 2) {
        return E_INVALIDARG;
    }
    const WideString instance = szInstance != nullptr ? WideString(szInstance) : GuidText(clsidFilter);
    const WideString path =
        InstanceKeyPath(pclsidCategory != nullptr ? *pclsidCategory : CLSID_LegacyAmFilterCategory, instance);
    // The old tree goes first, because AddPinType appends: without this, registering a pin with
    // two types a second time would leave four, and pins the filter no longer has would remain. A
    // missing key is the normal case for a first registration and is not an error.
    const HRESULT hrDelete = DeleteTree(path);
    if (FAILED(hrDelete) && hrDelete != HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND)) {
        return hrDelete;
    }
    HRESULT hr = WriteFilterKey(path, clsidFilter, Name, prf2->dwMerit);
    if (SUCCEEDED(hr)) {
        // The pin lists of both versions share a union in REGFILTER2, so dwVersion decides which
        // member may be read.
        hr = prf2->dwVersion == 1 ? WritePinsV1(path, *prf2) : WritePinsV2(path, *prf2);
    }
    return hr;
}

STDMETHODIMP CFilterMapper::EnumMatchingFilters(IEnumMoniker **ppEnum, DWORD, BOOL, DWORD, BOOL, DWORD, const GUID *,
                                                const REGPINMEDIUM *, const CLSID *, BOOL, BOOL, DWORD, const GUID *,
                                                const REGPINMEDIUM *, const CLSID *)
{
    if (ppEnum != nullptr) {
        *ppEnum = nullptr;
    }
    return E_NOTIMPL;
}

STDMETHODIMP CFilterMapper::RegisterFilter(CLSID clsid, LPCWSTR Name, DWORD dwMerit)
{
    if (Name == nullptr) {
        return E_POINTER;
    }
    // Unlike the IFilterMapper2 form, this does not delete the old key first. Registering again
    // updates name and merit and keeps the recorded pins.
    return WriteFilterKey(LegacyKeyPath(clsid), clsid, Name, dwMerit);
}

STDMETHODIMP CFilterMapper::RegisterFilterInstance(CLSID, LPCWSTR, CLSID *MRId)
{
    if (MRId != nullptr) {
        *MRId = CLSID_NULL;
    }
    return E_NOTIMPL;
}

STDMETHODIMP CFilterMapper::RegisterPin(CLSID Filter, LPCWSTR Name, BOOL bRendered, BOOL bOutput, BOOL bZero,
                                        BOOL bMany, CLSID ConnectsToFilter, LPCWSTR ConnectsToPin)
{
    if (Name == nullptr) {
        return E_POINTER;
    }
    const WideString path = LegacyKeyPath(Filter);
    // Requires RegisterFilter to have come first, so that no pin is recorded below a filter that
    // has no values of its own. Any failure to open the key is reported as VFW_E_NOT_FOUND.
    if (FAILED(UseKey(path))) {
        return VFW_E_NOT_FOUND;
    }
    // ConnectsToFilter is a by-value parameter; its address stays valid for the WritePinKey call,
    // which is all the record needs.
    const PinRecord pin = {Name, bRendered, bOutput, bZero, bMany, 0, &ConnectsToFilter, ConnectsToPin, nullptr};
    return WritePinKey(path, pin);
}

STDMETHODIMP CFilterMapper::RegisterPinType(CLSID clsFilter, LPCWSTR strName, CLSID clsMajorType, CLSID clsSubType)
{
    if (strName == nullptr) {
        return E_POINTER;
    }
    const WideString pinPath = PinKeyPath(LegacyKeyPath(clsFilter), strName);
    // The pin must already exist under this exact name, so RegisterPin comes before
    // RegisterPinType.
    if (FAILED(UseKey(pinPath))) {
        return VFW_E_NOT_FOUND;
    }
    return AddPinType(pinPath, clsMajorType, clsSubType);
}

// Deletes the filter's key with all that lies below it, so its pins and their types need no
// separate calls.
STDMETHODIMP CFilterMapper::UnregisterFilter(CLSID Filter) { return DeleteTree(LegacyKeyPath(Filter)); }

STDMETHODIMP CFilterMapper::UnregisterFilterInstance(CLSID) { return E_NOTIMPL; }

STDMETHODIMP CFilterMapper::UnregisterPin(CLSID Filter, LPCWSTR Name)
{
    if (Name == nullptr) {
        return E_POINTER;
    }
    // Removes this pin and its types; the filter's key and its other pins stay.
    return DeleteTree(PinKeyPath(LegacyKeyPath(Filter), Name));
}

STDMETHODIMP CFilterMapper::EnumMatchingFilters(IEnumRegFilters **ppEnum, DWORD, BOOL, CLSID, CLSID, BOOL, BOOL, CLSID,
                                                CLSID)
{
    if (ppEnum != nullptr) {
        *ppEnum = nullptr;
    }
    return E_NOTIMPL;
}
