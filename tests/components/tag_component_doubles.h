// Scripted doubles of the metadata objects: the tag component (ITagFile with
// its ITagProperties store) that the writers create by class id, and the
// host's property source. Values travel as VARIANT arrays of BSTRs in task
// memory, so that a value array that is not cleared and freed shows in the
// count of live task-memory blocks.
#pragma once

#include <quarnel/components.h>

#include <memory>
#include <string>
#include <vector>

#include "tests/components/call_journal.h"
#include "tests/components/double_object.h"
#include "tests/support/tag_file_reserved.h"

// A new VARIANT array in task memory holding the texts as BSTRs (null for none).
VARIANT *NewTextValues(const std::vector<std::string> &values);

// The values that the tag component's store reports for every GetProperty.
extern const std::vector<std::string> kStoredPropertyValues;

class CTagFileDouble
    : public TDoubleObject<TIid<CTagFileReserved, IID_ITagFile>, TIid<ITagProperties, IID_ITagProperties>> {
public:
    explicit CTagFileDouble(std::shared_ptr<CCallJournal> pJournal);

    STDMETHODIMP ApplyTagValue(LONG lValue) override;

    STDMETHODIMP Open(BSTR bstrPath, DWORD dwMode) override;
    STDMETHODIMP Close() override;
    STDMETHODIMP GetProperty(DWORD dwId, DWORD *pcValues, VARIANT **ppValues) override;
    STDMETHODIMP SetProperty(DWORD dwId, DWORD cValues, VARIANT *pValues) override;
    STDMETHODIMP GetCount(LONG *plCount) override;
    STDMETHODIMP GetAt(LONG lIndex, DWORD *pdwId, DWORD *pcValues, VARIANT **ppValues) override;

    IUnknown *Unknown() { return static_cast<ITagFile *>(this); }

private:
    std::shared_ptr<CCallJournal> m_pJournal;
};

// One entry of the host's property source. bArrayWithoutValues hands out an
// array even though the count is 0.
struct SourceProperty {
    DWORD dwId;
    std::vector<std::string> values;
    bool bArrayWithoutValues = false;
};

class CPropertySourceDouble : public TDoubleObject<TIid<ITagProperties, IID_ITagProperties>> {
public:
    CPropertySourceDouble(std::shared_ptr<CCallJournal> pJournal, std::vector<SourceProperty> properties);

    STDMETHODIMP Open(BSTR bstrPath, DWORD dwMode) override;
    STDMETHODIMP Close() override;
    STDMETHODIMP GetProperty(DWORD dwId, DWORD *pcValues, VARIANT **ppValues) override;
    STDMETHODIMP SetProperty(DWORD dwId, DWORD cValues, VARIANT *pValues) override;
    STDMETHODIMP GetCount(LONG *plCount) override;
    STDMETHODIMP GetAt(LONG lIndex, DWORD *pdwId, DWORD *pcValues, VARIANT **ppValues) override;

private:
    std::shared_ptr<CCallJournal> m_pJournal;
    std::vector<SourceProperty> m_properties;
};
