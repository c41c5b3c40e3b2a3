#include <qbase/setup.h>

#include <qrt/com.h>
#include <qrt/registry.h>

#include <qbase/base_object.h>

#include "wide_string.h"

namespace {

// ERROR_FILE_NOT_FOUND is 2, so this is 0x80070002.
constexpr HRESULT kFilterNotFound = HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);

// ERROR_SUCCESS maps to S_OK, so callers can pass any status without testing it; 5 becomes
// 0x80070005.
HRESULT HResultFromStatus(LSTATUS lStatus) { return HRESULT_FROM_WIN32(static_cast<unsigned long>(lStatus)); }

// "CLSID\{...}" for a key below HKEY_CLASSES_ROOT.
void ClassKeyName(REFCLSID clsid, WCHAR (&achKey)[6 + CHARS_IN_GUID])
{
    static constexpr WCHAR kPrefix[] = u"CLSID\\";
    // Copies the six characters of the prefix, 12 bytes, without the terminator. The GUID text
    // then starts at index 6 and supplies the terminator for the whole string.
    std::memcpy(achKey, kPrefix, sizeof(kPrefix) - sizeof(WCHAR));
    StringFromGUID2(clsid, achKey + 6, CHARS_IN_GUID);
}

LSTATUS SetStringValue(HKEY hKey, LPCWSTR pszName, LPCWSTR pszValue)
{
    // The size of a REG_SZ value is in bytes and includes the terminator: "Both" gives (4 + 1) * 2
    // = 10. pszValue must not be null, since its length is read.
    const auto cb = static_cast<DWORD>((WideLength(pszValue) + 1) * sizeof(WCHAR));
    return RegSetValueExW(hKey, pszName, 0, REG_SZ, reinterpret_cast<const BYTE *>(pszValue), cb);
}

// Creates hParent\pszSubKey, sets its default value and optionally one named value.
LSTATUS WriteKey(HKEY hParent, LPCWSTR pszSubKey, LPCWSTR pszDefault, LPCWSTR pszName, LPCWSTR pszValue, HKEY *phKey)
{
    LSTATUS lStatus =
        RegCreateKeyExW(hParent, pszSubKey, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_WRITE, nullptr, phKey, nullptr);
    if (lStatus != static_cast<LSTATUS>(ERROR_SUCCESS)) {
        return lStatus;
    }
    lStatus = SetStringValue(*phKey, nullptr, pszDefault);
    if (lStatus == static_cast<LSTATUS>(ERROR_SUCCESS) && pszName != nullptr) {
        lStatus = SetStringValue(*phKey, pszName, pszValue);
    }
    if (lStatus != static_cast<LSTATUS>(ERROR_SUCCESS)) {
        RegCloseKey(*phKey);
        *phKey = nullptr;
    }
    return lStatus;
}

// Lets the removal of a filter that was never registered succeed; other codes pass through.
HRESULT NotFoundIsSuccess(HRESULT hr) { return hr == kFilterNotFound ? NOERROR : hr; }

// Optional ids in the setup record are pointers, while the mapper takes ids by value, so a missing
// one is sent as CLSID_NULL.
const CLSID &OrNull(const CLSID *pclsid) { return pclsid != nullptr ? *pclsid : CLSID_NULL; }

// Stops at the first failure and leaves the pins registered before it in place. Two pins with one
// and three media types make two RegisterPin and four RegisterPinType calls.
HRESULT RegisterPinsV1(const AMOVIESETUP_FILTER *psetupdata, IFilterMapper *pIFM)
{
    for (UINT p = 0; p < psetupdata->nPins; p++) {
        const AMOVIESETUP_PIN &rPin = psetupdata->lpPin[p];
        HRESULT hr = pIFM->RegisterPin(*psetupdata->clsID, rPin.strName, rPin.bRendered, rPin.bOutput, rPin.bZero,
                                       rPin.bMany, OrNull(rPin.clsConnectsToFilter), rPin.strConnectsToPin);
        if (FAILED(hr)) {
            return hr;
        }
        for (UINT t = 0; t < rPin.nMediaTypes; t++) {
            const AMOVIESETUP_MEDIATYPE &rType = rPin.lpMediaType[t];
            // A type is tied to its pin by filter id and pin name, so the pin has to be registered
            // first and under the same name.
            hr = pIFM->RegisterPinType(*psetupdata->clsID, rPin.strName, OrNull(rType.clsMajorType),
                                       OrNull(rType.clsMinorType));
            if (FAILED(hr)) {
                return hr;
            }
        }
    }
    return NOERROR;
}

} // namespace

HRESULT AMovieSetupRegisterServer(CLSID clsServer, LPCWSTR szDescription, LPCWSTR szFileName, LPCWSTR szThreadingModel,
                                  LPCWSTR szServerType)
{
    WCHAR achKey[6 + CHARS_IN_GUID];
    ClassKeyName(clsServer, achKey);
    HKEY hClassKey = nullptr;
    LSTATUS lStatus = WriteKey(HKEY_CLASSES_ROOT, achKey, szDescription, nullptr, nullptr, &hClassKey);
    if (lStatus != static_cast<LSTATUS>(ERROR_SUCCESS)) {
        return HResultFromStatus(lStatus);
    }
    HKEY hServerKey = nullptr;
    lStatus = WriteKey(hClassKey, szServerType, szFileName, u"ThreadingModel", szThreadingModel, &hServerKey);
    if (hServerKey != nullptr) {
        RegCloseKey(hServerKey);
    }
    RegCloseKey(hClassKey);
    return HResultFromStatus(lStatus);
}

HRESULT AMovieSetupUnregisterServer(CLSID clsServer)
{
    WCHAR achKey[6 + CHARS_IN_GUID];
    ClassKeyName(clsServer, achKey);
    // Deletes the class key together with its subkeys, so the server type need not be known here.
    const LSTATUS lStatus = RegDeleteTreeW(HKEY_CLASSES_ROOT, achKey);
    // A key that is already gone counts as success, which makes unregistering repeatable.
    if (lStatus == static_cast<LSTATUS>(ERROR_FILE_NOT_FOUND)) {
        return NOERROR;
    }
    return HResultFromStatus(lStatus);
}

HRESULT AMovieSetupRegisterFilter2(const AMOVIESETUP_FILTER *psetupdata, IFilterMapper2 *pIFM2, BOOL bRegister)
{
    CheckPointer(pIFM2, E_POINTER);
    // S_FALSE tells the caller that there was nothing to register; it still passes a SUCCEEDED
    // test.
    if (psetupdata == nullptr) {
        return S_FALSE;
    }
    // Pins add up across registrations, so an earlier record goes first.
    HRESULT hr = NotFoundIsSuccess(pIFM2->UnregisterFilter(nullptr, nullptr, *psetupdata->clsID));
    if (FAILED(hr) || !bRegister) {
        return hr;
    }
    REGFILTER2 rf2 = {};
    // Version 1 selects the cPins and rgPins members of the union, the ones filled in below.
    rf2.dwVersion = 1;
    rf2.dwMerit = psetupdata->dwMerit;
    rf2.cPins = psetupdata->nPins;
    rf2.rgPins = psetupdata->lpPin;
    // Category and instance are null here as in the UnregisterFilter call above, so both address
    // the same entry.
    hr = pIFM2->RegisterFilter(*psetupdata->clsID, psetupdata->strName, nullptr, nullptr, nullptr, &rf2);
    return NotFoundIsSuccess(hr);
}

HRESULT AMovieSetupRegisterFilter(const AMOVIESETUP_FILTER *psetupdata, IFilterMapper *pIFM, BOOL bRegister)
{
    CheckPointer(pIFM, E_POINTER);
    if (psetupdata == nullptr) {
        return S_FALSE;
    }
    HRESULT hr = NotFoundIsSuccess(pIFM->UnregisterFilter(*psetupdata->clsID));
    if (FAILED(hr) || !bRegister) {
        return hr;
    }
    // The filter entry must exist before its pins are added to it.
    hr = pIFM->RegisterFilter(*psetupdata->clsID, psetupdata->strName, psetupdata->dwMerit);
    if (SUCCEEDED(hr)) {
        hr = RegisterPinsV1(psetupdata, pIFM);
    }
    return NotFoundIsSuccess(hr);
}
