// CTagWriterBase: the tag component's store of metadata properties (copies of
// what SetProperty hands over) and its order of calls: ApplyTagValue, Open
// (path, 3), SetProperty..., Close, which writes the file through the
// concrete writer. Update mode (2) is not offered.
#pragma once

#include <quarnel/components.h>
#include <qrt/com_object.h>

#include <string>
#include <vector>

#include "bundled/common/module_state.h"
#include "bundled/common/output_file.h"

class CTagWriterBase : public TComObject<TIid<ITagFile, IID_ITagFile>, TIid<ITagProperties, IID_ITagProperties>> {
public:
    ~CTagWriterBase() override;

    STDMETHODIMP Reserved3() override { return E_NOTIMPL; }
    STDMETHODIMP Reserved4() override { return E_NOTIMPL; }
    STDMETHODIMP Reserved5() override { return E_NOTIMPL; }
    STDMETHODIMP Reserved6() override { return E_NOTIMPL; }
    STDMETHODIMP Reserved7() override { return E_NOTIMPL; }
    STDMETHODIMP Reserved8() override { return E_NOTIMPL; }
    STDMETHODIMP Reserved9() override { return E_NOTIMPL; }
    STDMETHODIMP Reserved10() override { return E_NOTIMPL; }
    STDMETHODIMP Reserved11() override { return E_NOTIMPL; }
    STDMETHODIMP ApplyTagValue(LONG lValue) override;

    STDMETHODIMP Open(BSTR bstrPath, DWORD dwMode) override;
    STDMETHODIMP Close() override;
    STDMETHODIMP GetProperty(DWORD dwId, DWORD *pcValues, VARIANT **ppValues) override;
    STDMETHODIMP SetProperty(DWORD dwId, DWORD cValues, VARIANT *pValues) override;
    STDMETHODIMP GetCount(LONG *plCount) override;
    STDMETHODIMP GetAt(LONG lIndex, DWORD *pdwId, DWORD *pcValues, VARIANT **ppValues) override;

protected:
    CTagWriterBase() : TComObject(CModuleState::LiveObjects()) {}

    struct CEntry {
        DWORD dwId;
        std::vector<VARIANT> values;
    };

    // Writes the tags into the emptied file; nothing at all when there is nothing to write.
    virtual HRESULT WriteTagFile(COutputFile &file) = 0;

    // The UTF-8 text of a text property; empty when it is absent or not text.
    std::string Text(DWORD dwId) const;
    const CEntry *Find(DWORD dwId) const;
    // Bytes of room the file keeps for later tags.
    UINT Reserve() const { return m_cbReserve; }

private:
    static void ClearValues(std::vector<VARIANT> &values);
    static HRESULT CopyOut(const CEntry &entry, DWORD *pcValues, VARIANT **ppValues);

    std::vector<CEntry> m_entries;
    std::u16string m_path;
    BOOL m_bOpen = FALSE;
    UINT m_cbReserve = 1024;
};
