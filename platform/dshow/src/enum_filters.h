// CEnumFilters: enumerates the filters a graph held when it was made.
#pragma once

#include <atomic>
#include <vector>

#include <qds/interfaces.h>

class CEnumFilters final : public IEnumFilters {
public:
    // Takes a reference on each filter.
    explicit CEnumFilters(const std::vector<IBaseFilter *> &filters, size_t iPosition = 0);
    // A member-wise copy would duplicate the pointers without AddRef, and both destructors would
    // then release them.
    CEnumFilters(const CEnumFilters &) = delete;
    CEnumFilters &operator=(const CEnumFilters &) = delete;

    STDMETHODIMP QueryInterface(REFIID riid, void **ppv) override;
    STDMETHODIMP_(ULONG) AddRef() override;
    STDMETHODIMP_(ULONG) Release() override;

    STDMETHODIMP Next(ULONG cFilters, IBaseFilter **ppFilter, ULONG *pcFetched) override;
    STDMETHODIMP Skip(ULONG cFilters) override;
    STDMETHODIMP Reset() override;
    STDMETHODIMP Clone(IEnumFilters **ppEnum) override;

private:
    // Private, so outside code must end the object's life through Release.
    ~CEnumFilters();

    // The initial reference belongs to whoever called new.
    std::atomic<ULONG> m_cRef{1};
    std::vector<IBaseFilter *> m_Filters;
    // Index of the filter Next returns next; equal to the list size at the end.
    size_t m_Position;
};
