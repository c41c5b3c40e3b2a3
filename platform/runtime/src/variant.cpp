// VARIANT initialisation, clearing and copying.
#include <qrt/com.h>

namespace {

constexpr VARTYPE kByRef = 0x4000;

bool IsPlainValueType(VARTYPE vt)
{
    switch (vt) {
    case VT_EMPTY:
    case VT_NULL:
    case VT_I2:
    case VT_I4:
    case VT_R4:
    case VT_R8:
    case VT_DATE:
    case VT_ERROR:
    case VT_BOOL:
    case VT_I1:
    case VT_UI1:
    case VT_UI2:
    case VT_UI4:
    case VT_I8:
    case VT_UI8:
    case VT_INT:
    case VT_UINT: return true;
    default: return false;
    }
}

// Compares the whole tag, so a by-reference string (0x4008) does not match VT_BSTR (8) and nothing
// it points at is freed or counted.
bool OwnsResource(VARTYPE vt) { return vt == VT_BSTR || vt == VT_UNKNOWN || vt == VT_DISPATCH; }

// A by-reference VARIANT owns nothing; it may point at any type known here.
bool IsKnownType(VARTYPE vt)
{
    // Only the by-reference bit is stripped: 0x4003 becomes VT_I4 (3) and passes, while a tag with
    // another flag, such as VT_ARRAY, stays unknown.
    const VARTYPE base = static_cast<VARTYPE>(vt & ~kByRef);
    return IsPlainValueType(base) || OwnsResource(base);
}

} // namespace

extern "C" {

void VariantInit(VARIANT *pvarg)
{
    pvarg->vt = VT_EMPTY;
    pvarg->wReserved1 = 0;
    pvarg->wReserved2 = 0;
    pvarg->wReserved3 = 0;
}

// An unknown type is refused before anything is released, leaving the VARIANT as it was. On
// success only the tag is reset; the old payload bits remain and mean nothing under VT_EMPTY.
HRESULT VariantClear(VARIANT *pvarg)
{
    if (pvarg == nullptr) {
        return E_INVALIDARG;
    }
    if (!IsKnownType(pvarg->vt)) {
        return DISP_E_BADVARTYPE;
    }
    if (pvarg->vt == VT_BSTR) {
        SysFreeString(pvarg->bstrVal);
    } else if ((pvarg->vt == VT_UNKNOWN || pvarg->vt == VT_DISPATCH) && pvarg->punkVal != nullptr) {
        pvarg->punkVal->Release();
    }
    pvarg->vt = VT_EMPTY;
    return S_OK;
}

HRESULT VariantCopy(VARIANT *pvargDest, const VARIANT *pvargSrc)
{
    if (pvargDest == nullptr || pvargSrc == nullptr) {
        return E_INVALIDARG;
    }
    // Without this exit, the clear below would release the very value about to be copied.
    if (pvargDest == pvargSrc) {
        return S_OK;
    }
    // Checked before the destination is cleared, so an unsupported source leaves the destination's
    // value intact.
    if (!IsKnownType(pvargSrc->vt)) {
        return DISP_E_BADVARTYPE;
    }
    const HRESULT hr = VariantClear(pvargDest);
    if (FAILED(hr)) {
        return hr;
    }
    // Built in a local, so that a failed string allocation leaves the destination as a valid
    // VT_EMPTY.
    VARIANT copy = *pvargSrc;
    if (copy.vt == VT_BSTR && copy.bstrVal != nullptr) {
        // Copying by byte length keeps embedded nulls and odd lengths.
        copy.bstrVal =
            SysAllocStringByteLen(reinterpret_cast<LPCSTR>(pvargSrc->bstrVal), SysStringByteLen(pvargSrc->bstrVal));
        if (copy.bstrVal == nullptr) {
            return E_OUTOFMEMORY;
        }
    } else if ((copy.vt == VT_UNKNOWN || copy.vt == VT_DISPATCH) && copy.punkVal != nullptr) {
        copy.punkVal->AddRef();
    }
    *pvargDest = copy;
    return S_OK;
}
}
