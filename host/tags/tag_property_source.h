// The host's metadata property source: a list of (id, text) properties that the
// converter reads through ITagProperties (GetCount, GetAt, GetProperty).
#pragma once

#include <quarnel/components.h>

#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "host/com/com_object.h"

class CTagPropertySource final : public TComObject<TIid<ITagProperties, IID_ITagProperties>> {
public:
    // A new object with one reference.
    static CTagPropertySource *Create();

    // Sets the text of a property, replacing an earlier one; an empty text removes it.
    void SetText(DWORD dwId, const std::u16string &text);

    // A property source is no file: Open is not supported, Close does nothing.
    STDMETHODIMP Open(BSTR bstrPath, DWORD dwMode) override;
    STDMETHODIMP Close() override;
    STDMETHODIMP GetProperty(DWORD dwId, DWORD *pcValues, VARIANT **ppValues) override;
    STDMETHODIMP SetProperty(DWORD dwId, DWORD cValues, VARIANT *pValues) override;
    STDMETHODIMP GetCount(LONG *plCount) override;
    STDMETHODIMP GetAt(LONG lIndex, DWORD *pdwId, DWORD *pcValues, VARIANT **ppValues) override;

private:
    CTagPropertySource() = default;
    ~CTagPropertySource() override = default;

    // One VT_BSTR value in task memory.
    static HRESULT CopyOut(const std::u16string &text, DWORD *pcValues, VARIANT **ppValues);

    std::mutex m_lock;
    std::vector<std::pair<DWORD, std::u16string>> m_properties;
};
