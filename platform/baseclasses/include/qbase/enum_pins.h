// CEnumPins and CEnumMediaTypes: the enumerators a filter and a pin hand out.
#pragma once

#include <atomic>
#include <vector>

#include "base_pin.h"

// Enumerates the pins a filter has when the enumerator is made; holds a
// reference on the filter.
class CEnumPins final : public IEnumPins {
public:
    explicit CEnumPins(CBaseFilter *pFilter, ULONG iPosition = 0);
    CEnumPins(const CEnumPins &) = delete;
    CEnumPins &operator=(const CEnumPins &) = delete;

    STDMETHODIMP QueryInterface(REFIID riid, void **ppv) override;
    STDMETHODIMP_(ULONG) AddRef() override;
    STDMETHODIMP_(ULONG) Release() override;

    STDMETHODIMP Next(ULONG cPins, IPin **ppPins, ULONG *pcFetched) override;
    STDMETHODIMP Skip(ULONG cPins) override;
    STDMETHODIMP Reset() override;
    STDMETHODIMP Clone(IEnumPins **ppEnum) override;

private:
    ~CEnumPins();

    std::atomic<LONG> m_cRef;
    CBaseFilter *m_pFilter;
    ULONG m_Position;
};

// Enumerates a pin's GetMediaType list; each type returned is task memory
// that the caller frees with DeleteMediaType. Holds a reference on the pin.
class CEnumMediaTypes final : public IEnumMediaTypes {
public:
    explicit CEnumMediaTypes(CBasePin *pPin, ULONG iPosition = 0);
    CEnumMediaTypes(const CEnumMediaTypes &) = delete;
    CEnumMediaTypes &operator=(const CEnumMediaTypes &) = delete;

    STDMETHODIMP QueryInterface(REFIID riid, void **ppv) override;
    STDMETHODIMP_(ULONG) AddRef() override;
    STDMETHODIMP_(ULONG) Release() override;

    STDMETHODIMP Next(ULONG cMediaTypes, AM_MEDIA_TYPE **ppMediaTypes, ULONG *pcFetched) override;
    STDMETHODIMP Skip(ULONG cMediaTypes) override;
    STDMETHODIMP Reset() override;
    STDMETHODIMP Clone(IEnumMediaTypes **ppEnum) override;

private:
    ~CEnumMediaTypes();

    std::atomic<LONG> m_cRef;
    CBasePin *m_pPin;
    ULONG m_Position;
};
