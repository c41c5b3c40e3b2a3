#include "host/tags/tag_property_source.h"

#include <new>

CTagPropertySource *CTagPropertySource::Create() { return new (std::nothrow) CTagPropertySource(); }

void CTagPropertySource::SetText(DWORD dwId, const std::u16string &text)
{
    std::lock_guard<std::mutex> guard(m_lock);
    std::erase_if(m_properties, [dwId](const auto &property) { return property.first == dwId; });
    if (!text.empty()) {
        m_properties.emplace_back(dwId, text);
    }
}

STDMETHODIMP CTagPropertySource::Open(BSTR, DWORD) { return E_NOTIMPL; }

STDMETHODIMP CTagPropertySource::Close() { return S_OK; }

HRESULT CTagPropertySource::CopyOut(const std::u16string &text, DWORD *pcValues, VARIANT **ppValues)
{
    auto *pValue = static_cast<VARIANT *>(CoTaskMemAlloc(sizeof(VARIANT)));
    if (pValue == nullptr) {
        return E_OUTOFMEMORY;
    }
    VariantInit(pValue);
    pValue->bstrVal = SysAllocString(text.c_str());
    if (pValue->bstrVal == nullptr) {
        CoTaskMemFree(pValue);
        return E_OUTOFMEMORY;
    }
    pValue->vt = VT_BSTR;
    *pcValues = 1;
    *ppValues = pValue;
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
    for (const auto &[id, text] : m_properties) {
        if (id == dwId) {
            return CopyOut(text, pcValues, ppValues);
        }
    }
    return S_FALSE;
}

STDMETHODIMP CTagPropertySource::SetProperty(DWORD dwId, DWORD cValues, VARIANT *pValues)
{
    if (cValues != 0 && pValues == nullptr) {
        return E_POINTER;
    }
    if (cValues != 0 && pValues[0].vt != VT_BSTR) {
        return DISP_E_TYPEMISMATCH;
    }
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
    if (lIndex < 0 || static_cast<size_t>(lIndex) >= m_properties.size()) {
        return E_INVALIDARG;
    }
    const auto &[id, text] = m_properties[static_cast<size_t>(lIndex)];
    *pdwId = id;
    return CopyOut(text, pcValues, ppValues);
}
