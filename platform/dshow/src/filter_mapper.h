// The filter mapper (CLSID_FilterMapper2 and CLSID_FilterMapper): records
// filters in the registry under their category. Both interfaces share one
// layout:
//   HKCR\CLSID\{category}\Instance\{instance}   FriendlyName, CLSID, Merit
//     Pins\<pin name>     Rendered, Output, Zero, Many, Instances (DWORD),
//                         ConnectsToFilter, ConnectsToPin, Category (text)
//       Types\<n>         MajorType, SubType
// Filters registered without a category go under CLSID_LegacyAmFilterCategory;
// the instance name defaults to the filter's class id. Categories themselves
// are recorded under CLSID_ActiveMovieCategories.
#pragma once

#include <atomic>

#include <qds/interfaces.h>

class CFilterMapper final : public IFilterMapper2, public IFilterMapper {
public:
    CFilterMapper() = default;
    CFilterMapper(const CFilterMapper &) = delete;
    CFilterMapper &operator=(const CFilterMapper &) = delete;

    STDMETHODIMP QueryInterface(REFIID riid, void **ppv) override;
    STDMETHODIMP_(ULONG) AddRef() override;
    STDMETHODIMP_(ULONG) Release() override;

    // IFilterMapper2
    STDMETHODIMP CreateCategory(REFCLSID clsidCategory, DWORD dwCategoryMerit, LPCWSTR Description) override;
    // HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND) when the filter is not registered.
    STDMETHODIMP UnregisterFilter(const CLSID *pclsidCategory, LPCOLESTR szInstance, REFCLSID Filter) override;
    // Replaces any earlier record of the same instance. No moniker is made:
    // *ppMoniker is set to NULL.
    STDMETHODIMP RegisterFilter(REFCLSID clsidFilter, LPCWSTR Name, IMoniker **ppMoniker, const CLSID *pclsidCategory,
                                LPCOLESTR szInstance, const REGFILTER2 *prf2) override;
    // Not supported: E_NOTIMPL.
    STDMETHODIMP EnumMatchingFilters(IEnumMoniker **ppEnum, DWORD dwFlags, BOOL bExactMatch, DWORD dwMerit,
                                     BOOL bInputNeeded, DWORD cInputTypes, const GUID *pInputTypes,
                                     const REGPINMEDIUM *pMedIn, const CLSID *pPinCategoryIn, BOOL bRender,
                                     BOOL bOutputNeeded, DWORD cOutputTypes, const GUID *pOutputTypes,
                                     const REGPINMEDIUM *pMedOut, const CLSID *pPinCategoryOut) override;

    // IFilterMapper: the same records, in the DirectShow filters category.
    STDMETHODIMP RegisterFilter(CLSID clsid, LPCWSTR Name, DWORD dwMerit) override;
    STDMETHODIMP RegisterFilterInstance(CLSID clsid, LPCWSTR Name, CLSID *MRId) override;
    STDMETHODIMP RegisterPin(CLSID Filter, LPCWSTR Name, BOOL bRendered, BOOL bOutput, BOOL bZero, BOOL bMany,
                             CLSID ConnectsToFilter, LPCWSTR ConnectsToPin) override;
    STDMETHODIMP RegisterPinType(CLSID clsFilter, LPCWSTR strName, CLSID clsMajorType, CLSID clsSubType) override;
    STDMETHODIMP UnregisterFilter(CLSID Filter) override;
    STDMETHODIMP UnregisterFilterInstance(CLSID MRId) override;
    STDMETHODIMP UnregisterPin(CLSID Filter, LPCWSTR Name) override;
    STDMETHODIMP EnumMatchingFilters(IEnumRegFilters **ppEnum, DWORD dwMerit, BOOL bInputNeeded, CLSID clsInMaj,
                                     CLSID clsInSub, BOOL bRender, BOOL bOututNeeded, CLSID clsOutMaj,
                                     CLSID clsOutSub) override;

private:
    ~CFilterMapper() = default;

    std::atomic<ULONG> m_cRef{1};
};
