/*
 * Keeps metadata in memory and serves it as COM property values. SetText, SetPicture and
 * SetProperty all end in Replace, which keeps at most one entry for an id; GetProperty and GetAt
 * end in CopyOut, which builds fresh copies for the caller to free. The list is only touched under
 * m_lock.
 */
#include "host/tags/tag_property_source.h"

#include <qrt/strings.h>

#include <new>

namespace {

BSTR AllocValue(const std::variant<std::u16string, std::string> &value)
{
    // Text is copied up to its terminating null, while bytes go with an explicit length because
    // picture data may contain zeros.
    if (const auto *pText = std::get_if<std::u16string>(&value)) {
        return SysAllocString(pText->c_str());
    }
    const std::string &bytes = std::get<std::string>(value);
    return SysAllocStringByteLen(bytes.data(), static_cast<UINT>(bytes.size()));
}

} // namespace

// Null when there is no memory.
CTagPropertySource *CTagPropertySource::Create() { return new (std::nothrow) CTagPropertySource(); }

void CTagPropertySource::Replace(DWORD dwId, std::vector<CValue> values)
{
    std::lock_guard<std::mutex> guard(m_lock);
    // The old entry is erased and the new one appended, so a replaced property moves to the end:
    // after setting ids 1 and 2, setting 1 again gives the order 2, 1. An empty value list only
    // erases, so no stored property is without values.
    std::erase_if(m_properties, [dwId](const CProperty &property) { return property.dwId == dwId; });
    if (!values.empty()) {
        m_properties.push_back({dwId, std::move(values)});
    }
}

void CTagPropertySource::SetText(DWORD dwId, const std::u16string &text)
{
    Replace(dwId, text.empty() ? std::vector<CValue>() : std::vector<CValue>{text});
}

void CTagPropertySource::SetPicture(const std::u16string &mime, const std::string &data)
{
    // The string types select the variant's alternative: the UTF-16 MIME type is stored as text,
    // the data as bytes. SetProperty expects the same order, MIME type first.
    Replace(QTAG_PICTURE, data.empty() ? std::vector<CValue>() : std::vector<CValue>{mime, data});
}

STDMETHODIMP CTagPropertySource::Open(BSTR, DWORD) { return E_NOTIMPL; }

STDMETHODIMP CTagPropertySource::Close() { return S_OK; }

HRESULT CTagPropertySource::CopyOut(const std::vector<CValue> &values, DWORD *pcValues, VARIANT **ppValues)
{
    auto *pArray = static_cast<VARIANT *>(CoTaskMemAlloc(values.size() * sizeof(VARIANT)));
    if (pArray == nullptr) {
        return E_OUTOFMEMORY;
    }
    for (size_t i = 0; i < values.size(); ++i) {
        VariantInit(&pArray[i]);
    }
    for (size_t i = 0; i < values.size(); ++i) {
        pArray[i].bstrVal = AllocValue(values[i]);
        // If the second of two values fails, i is 1: entry 0 is cleared, which frees its string,
        // and entry 1 is still VT_EMPTY and needs nothing. The caller's outputs keep the 0 and
        // null set before the call.
        if (pArray[i].bstrVal == nullptr) {
            for (size_t k = 0; k < i; ++k) {
                VariantClear(&pArray[k]);
            }
            CoTaskMemFree(pArray);
            return E_OUTOFMEMORY;
        }
        // The type is set only after the string exists, so a failed entry never claims to hold a
        // BSTR.
        pArray[i].vt = VT_BSTR;
    }
    *pcValues = static_cast<DWORD>(values.size());
    *ppValues = pArray;
    return S_OK;
}

STDMETHODIMP CTagPropertySource::GetProperty(DWORD dwId, DWORD *pcValues, VARIANT **ppValues)
{
    if (pcValues == nullptr || ppValues == nullptr) {
        return E_POINTER;
    }
    *pcValues = 0;
    *ppValues = nullptr;
    std::lock_guard<std::mutex> guard(m_lock);
    for (const CProperty &property : m_properties) {
        if (property.dwId == dwId) {
            return CopyOut(property.values, pcValues, ppValues);
        }
    }
    // S_FALSE is a success code, so a caller that needs the value must test for S_OK or a nonzero
    // count.
    return S_FALSE;
}

STDMETHODIMP CTagPropertySource::SetProperty(DWORD dwId, DWORD cValues, VARIANT *pValues)
{
    if (cValues != 0 && pValues == nullptr) {
        return E_POINTER;
    }
    // All types are checked before anything is stored, so a mismatch leaves the old property as it
    // was.
    for (DWORD i = 0; i < cValues; ++i) {
        if (pValues[i].vt != VT_BSTR) {
            return DISP_E_TYPEMISMATCH;
        }
    }
    if (dwId == QTAG_PICTURE) {
        if (cValues != 0 && cValues != 2) {
            return E_INVALIDARG;
        }
        // A null BSTR has byte length 0, so both a count of 0 and null picture data arrive as
        // empty data and remove the picture.
        const BSTR bstrData = cValues == 0 ? nullptr : pValues[1].bstrVal;
        SetPicture(cValues == 0 ? std::u16string() : std::u16string(qrt::View(pValues[0].bstrVal)),
                   std::string(reinterpret_cast<const char *>(bstrData), SysStringByteLen(bstrData)));
        return S_OK;
    }
    // Only the first value counts for a text. A null BSTR stands for an empty text, as a string
    // cannot be built from a null pointer.
    SetText(dwId, cValues == 0 || pValues[0].bstrVal == nullptr ? std::u16string() : pValues[0].bstrVal);
    return S_OK;
}

STDMETHODIMP CTagPropertySource::GetCount(LONG *plCount)
{
    if (plCount == nullptr) {
        return E_POINTER;
    }
    std::lock_guard<std::mutex> guard(m_lock);
    *plCount = static_cast<LONG>(m_properties.size());
    return S_OK;
}

STDMETHODIMP CTagPropertySource::GetAt(LONG lIndex, DWORD *pdwId, DWORD *pcValues, VARIANT **ppValues)
{
    if (pdwId == nullptr || pcValues == nullptr || ppValues == nullptr) {
        return E_POINTER;
    }
    *pcValues = 0;
    *ppValues = nullptr;
    std::lock_guard<std::mutex> guard(m_lock);
    // The lock covers one call only, so an index from an earlier GetCount can be out of range or
    // name another property once the list has changed.
    if (lIndex < 0 || static_cast<size_t>(lIndex) >= m_properties.size()) {
        return E_INVALIDARG;
    }
    const CProperty &property = m_properties[static_cast<size_t>(lIndex)];
    *pdwId = property.dwId;
    return CopyOut(property.values, pcValues, ppValues);
}
