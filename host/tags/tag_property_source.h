// The host's metadata property source: a list of properties that the converter
// reads through ITagProperties (GetCount, GetAt, GetProperty). A text property
// is one VT_BSTR value; the picture is two, its MIME type and its bytes (a BSTR
// of that byte length).
#pragma once

#include <quarnel/components.h>

#include <mutex>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include <qrt/com_object.h>

class CTagPropertySource final : public TComObject<TIid<ITagProperties, IID_ITagProperties>> {
public:
    // A new object with one reference.
    static CTagPropertySource *Create();

    // Sets the text of a property, replacing an earlier one; an empty text removes it.
    void SetText(DWORD dwId, const std::u16string &text);
    // Sets the picture (QTAG_PICTURE); empty data removes it.
    void SetPicture(const std::u16string &mime, const std::string &data);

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

    // A value: UTF-16 text, or bytes handed out as a BSTR of their byte length.
    using CValue = std::variant<std::u16string, std::string>;
    struct CProperty {
        DWORD dwId;
        std::vector<CValue> values;
    };

    void Replace(DWORD dwId, std::vector<CValue> values);
    // The values as VT_BSTR VARIANTs in task memory.
    static HRESULT CopyOut(const std::vector<CValue> &values, DWORD *pcValues, VARIANT **ppValues);

    std::mutex m_lock;
    std::vector<CProperty> m_properties;
};
