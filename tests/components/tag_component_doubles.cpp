/*
 * Answers metadata calls from scripted data and notes them, with their arguments as text, in a
 * journal shared with the creator of the double. A failure code from the journal goes back to the
 * caller, except where a method has a fixed answer. The tag double gives the same stored values
 * for any property id, while the source double lists its own entries by index. Both build their
 * value arrays in NewTextValues, and the receiver must clear and free them.
 */
#include "tests/components/tag_component_doubles.h"

#include <qrt/strings.h>

const std::vector<std::string> kStoredPropertyValues = {"stored-1", "stored-2"};

VARIANT *NewTextValues(const std::vector<std::string> &values)
{
    // The extra byte keeps the request above zero for an empty list, so an array without values is
    // still a block to free.
    auto *pValues = static_cast<VARIANT *>(CoTaskMemAlloc(values.size() * sizeof(VARIANT) + 1));
    for (size_t i = 0; i < values.size(); ++i) {
        VariantInit(&pValues[i]);
        pValues[i].vt = VT_BSTR;
        pValues[i].bstrVal = SysAllocString(qrt::ToUtf16(values[i]).c_str());
    }
    return pValues;
}

CTagFileDouble::CTagFileDouble(std::shared_ptr<CCallJournal> pJournal) : m_pJournal(std::move(pJournal)) {}

STDMETHODIMP CTagFileDouble::ApplyTagValue(LONG lValue)
{
    return m_pJournal->Record("Tag.ApplyTagValue", std::to_string(lValue));
}

STDMETHODIMP CTagFileDouble::Open(BSTR bstrPath, DWORD dwMode)
{
    return m_pJournal->Record("Tag.Open", PathText(bstrPath) + "," + std::to_string(dwMode));
}

STDMETHODIMP CTagFileDouble::Close() { return m_pJournal->Record("Tag.Close"); }

STDMETHODIMP CTagFileDouble::GetProperty(DWORD dwId, DWORD *pcValues, VARIANT **ppValues)
{
    // A failure leaves both out parameters untouched; any success code from the journal becomes
    // S_OK.
    const HRESULT hr = m_pJournal->Record("Tag.GetProperty", HexText(dwId));
    if (FAILED(hr)) {
        return hr;
    }
    *pcValues = static_cast<DWORD>(kStoredPropertyValues.size());
    *ppValues = NewTextValues(kStoredPropertyValues);
    return S_OK;
}

STDMETHODIMP CTagFileDouble::SetProperty(DWORD dwId, DWORD cValues, VARIANT *pValues)
{
    return m_pJournal->Record("Tag.SetProperty", HexText(dwId) + "," + ValuesText(cValues, pValues));
}

// Listing is refused here without a journal entry, though the count is still set to 0.
STDMETHODIMP CTagFileDouble::GetCount(LONG *plCount)
{
    *plCount = 0;
    return E_NOTIMPL;
}

STDMETHODIMP CTagFileDouble::GetAt(LONG, DWORD *, DWORD *, VARIANT **) { return E_NOTIMPL; }

CPropertySourceDouble::CPropertySourceDouble(std::shared_ptr<CCallJournal> pJournal,
                                             std::vector<SourceProperty> properties)
    : m_pJournal(std::move(pJournal)), m_properties(std::move(properties))
{}

STDMETHODIMP CPropertySourceDouble::Open(BSTR bstrPath, DWORD dwMode)
{
    return m_pJournal->Record("Source.Open", PathText(bstrPath) + "," + std::to_string(dwMode));
}

STDMETHODIMP CPropertySourceDouble::Close() { return m_pJournal->Record("Source.Close"); }

STDMETHODIMP CPropertySourceDouble::GetProperty(DWORD dwId, DWORD *pcValues, VARIANT **ppValues)
{
    *pcValues = 0;
    *ppValues = nullptr;
    // The journal's result is dropped, so a scripted failure code cannot replace E_NOTIMPL.
    m_pJournal->Record("Source.GetProperty", HexText(dwId));
    return E_NOTIMPL;
}

STDMETHODIMP CPropertySourceDouble::SetProperty(DWORD dwId, DWORD cValues, VARIANT *pValues)
{
    m_pJournal->Record("Source.SetProperty", HexText(dwId) + "," + ValuesText(cValues, pValues));
    return E_NOTIMPL;
}

STDMETHODIMP CPropertySourceDouble::GetCount(LONG *plCount)
{
    const HRESULT hr = m_pJournal->Record("Source.GetCount");
    *plCount = FAILED(hr) ? 0 : static_cast<LONG>(m_properties.size());
    return hr;
}

STDMETHODIMP CPropertySourceDouble::GetAt(LONG lIndex, DWORD *pdwId, DWORD *pcValues, VARIANT **ppValues)
{
    const HRESULT hr = m_pJournal->Record("Source.GetAt", std::to_string(lIndex));
    if (FAILED(hr)) {
        return hr;
    }
    // With two entries, 0 and 1 pass; -1 or 2 is journalled, then refused with the out parameters
    // untouched.
    if (lIndex < 0 || static_cast<size_t>(lIndex) >= m_properties.size()) {
        return E_INVALIDARG;
    }
    const SourceProperty &property = m_properties[static_cast<size_t>(lIndex)];
    *pdwId = property.dwId;
    *pcValues = static_cast<DWORD>(property.values.size());
    // An entry without values gives count 0 and null, or count 0 and a real block if
    // bArrayWithoutValues is set.
    const bool bHandArray = !property.values.empty() || property.bArrayWithoutValues;
    *ppValues = bHandArray ? NewTextValues(property.values) : nullptr;
    return S_OK;
}
