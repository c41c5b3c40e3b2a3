/*
 * Holds its own VARIANT copies by property id and hands out fresh ones, so caller and store do not
 * share ownership of a value. Open just checks the mode and records the path; Close creates the
 * file and has the derived WriteTagFile fill it, reading the entries through Find and Text. The
 * reserve from ApplyTagValue is used then too, so it must be set before Close. Entries stay in
 * place after Close until the object is destroyed.
 */
#include "bundled/tag_writer_base.h"

#include <qrt/com.h>
#include <qrt/strings.h>

namespace {
constexpr LONG kDefaultTagValue = -1;
constexpr UINT kDefaultReserve = 1024;
constexpr LONG kMaxReserve = 65536;
} // namespace

CTagWriterBase::~CTagWriterBase()
{
    for (CEntry &entry : m_entries) {
        ClearValues(entry.values);
    }
}

STDMETHODIMP CTagWriterBase::ApplyTagValue(LONG lValue)
{
    // Tested ahead of the range check, which would refuse -1 along with the other negative values;
    // 0 and 65536 both pass.
    if (lValue == kDefaultTagValue) {
        m_cbReserve = kDefaultReserve;
        return S_OK;
    }
    if (lValue < 0 || lValue > kMaxReserve) {
        return E_INVALIDARG;
    }
    m_cbReserve = static_cast<UINT>(lValue);
    return S_OK;
}

STDMETHODIMP CTagWriterBase::Open(BSTR bstrPath, DWORD dwMode)
{
    if (bstrPath == nullptr) {
        return E_POINTER;
    }
    if (m_bOpen) {
        return E_UNEXPECTED;
    }
    if (dwMode == QCOMP_TAG_OPEN_UPDATE) {
        return E_NOTIMPL;
    }
    if (dwMode != QCOMP_TAG_OPEN_WRITE) {
        return E_INVALIDARG;
    }
    m_path.assign(bstrPath, SysStringLen(bstrPath));
    m_bOpen = TRUE;
    return S_OK;
}

STDMETHODIMP CTagWriterBase::Close()
{
    if (!m_bOpen) {
        return E_UNEXPECTED;
    }
    // Cleared before the file is touched, so a failed Close also ends the open state: a second
    // Close gives E_UNEXPECTED, and Open is accepted again.
    m_bOpen = FALSE;
    COutputFile file;
    HRESULT hr = file.Create(m_path.c_str());
    if (SUCCEEDED(hr)) {
        hr = WriteTagFile(file);
    }
    // Runs after a failed write as well; its own error is returned only when creating and writing
    // succeeded.
    const HRESULT hrClose = file.Close();
    return FAILED(hr) ? hr : hrClose;
}

STDMETHODIMP CTagWriterBase::SetProperty(DWORD dwId, DWORD cValues, VARIANT *pValues)
{
    if (pValues == nullptr && cValues > 0) {
        return E_POINTER;
    }
    // The copies are built aside so that a failed VariantCopy leaves the stored entry untouched.
    // The vector zeroes its elements, which makes them VT_EMPTY, so ClearValues can also run over
    // those not yet reached.
    std::vector<VARIANT> values(cValues);
    for (DWORD i = 0; i < cValues; ++i) {
        VariantInit(&values[i]);
        const HRESULT hr = VariantCopy(&values[i], &pValues[i]);
        if (FAILED(hr)) {
            ClearValues(values);
            return hr;
        }
    }
    for (CEntry &entry : m_entries) {
        if (entry.dwId == dwId) {
            // Moving in the new vector frees the old array but not the strings its VARIANTs own,
            // so they are cleared first.
            ClearValues(entry.values);
            entry.values = std::move(values);
            return S_OK;
        }
    }
    m_entries.push_back({dwId, std::move(values)});
    return S_OK;
}

STDMETHODIMP CTagWriterBase::GetProperty(DWORD dwId, DWORD *pcValues, VARIANT **ppValues)
{
    if (pcValues == nullptr || ppValues == nullptr) {
        return E_POINTER;
    }
    *pcValues = 0;
    *ppValues = nullptr;
    if (dwId == QTAG_DURATION_MS) {
        return E_NOTIMPL;
    }
    const CEntry *pEntry = Find(dwId);
    return pEntry != nullptr ? CopyOut(*pEntry, pcValues, ppValues) : S_FALSE;
}

STDMETHODIMP CTagWriterBase::GetCount(LONG *plCount)
{
    if (plCount == nullptr) {
        return E_POINTER;
    }
    *plCount = static_cast<LONG>(m_entries.size());
    return S_OK;
}

STDMETHODIMP CTagWriterBase::GetAt(LONG lIndex, DWORD *pdwId, DWORD *pcValues, VARIANT **ppValues)
{
    if (pdwId == nullptr || pcValues == nullptr || ppValues == nullptr) {
        return E_POINTER;
    }
    *pdwId = 0;
    *pcValues = 0;
    *ppValues = nullptr;
    if (lIndex < 0 || static_cast<size_t>(lIndex) >= m_entries.size()) {
        return E_INVALIDARG;
    }
    const CEntry &entry = m_entries[static_cast<size_t>(lIndex)];
    *pdwId = entry.dwId;
    return CopyOut(entry, pcValues, ppValues);
}

HRESULT CTagWriterBase::CopyOut(const CEntry &entry, DWORD *pcValues, VARIANT **ppValues)
{
    const size_t cValues = entry.values.size();
    // The extra byte keeps the request above zero for an entry without values, so that case still
    // returns a block to free.
    auto *pValues = static_cast<VARIANT *>(CoTaskMemAlloc(cValues * sizeof(VARIANT) + 1));
    if (pValues == nullptr) {
        return E_OUTOFMEMORY;
    }
    for (size_t i = 0; i < cValues; ++i) {
        VariantInit(&pValues[i]);
        const HRESULT hr = VariantCopy(&pValues[i], &entry.values[i]);
        if (FAILED(hr)) {
            // Element i is included, since VariantInit has already made it valid to clear.
            for (size_t j = 0; j <= i; ++j) {
                VariantClear(&pValues[j]);
            }
            CoTaskMemFree(pValues);
            return hr;
        }
    }
    *pcValues = static_cast<DWORD>(cValues);
    *ppValues = pValues;
    return S_OK;
}

const CTagWriterBase::CEntry *CTagWriterBase::Find(DWORD dwId) const
{
    for (const CEntry &entry : m_entries) {
        if (entry.dwId == dwId) {
            return &entry;
        }
    }
    return nullptr;
}

std::string CTagWriterBase::Text(DWORD dwId) const
{
    const CEntry *pEntry = Find(dwId);
    if (pEntry == nullptr || pEntry->values.empty() || pEntry->values[0].vt != VT_BSTR) {
        return {};
    }
    const BSTR bstr = pEntry->values[0].bstrVal;
    return qrt::ToUtf8(std::u16string_view(bstr, bstr != nullptr ? SysStringLen(bstr) : 0));
}

void CTagWriterBase::ClearValues(std::vector<VARIANT> &values)
{
    for (VARIANT &value : values) {
        VariantClear(&value);
    }
    values.clear();
}
