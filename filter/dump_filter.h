// CDumpFilter: the DirectShow filter of the converter, with its one input pin.
// Its IUnknown and reference count are the outer object's.
#pragma once

#include <qbase/base_filter.h>

class CDump;

class CDumpFilter : public CBaseFilter {
public:
    CDumpFilter(CDump *pDump, LPUNKNOWN pUnk, CCritSec *pLock, HRESULT *phr);
    ~CDumpFilter() override = default;

    CDumpFilter(const CDumpFilter &) = delete;
    CDumpFilter &operator=(const CDumpFilter &) = delete;

    int GetPinCount() override;
    CBasePin *GetPin(int n) override;

    STDMETHODIMP Stop() override;
    STDMETHODIMP Pause() override;
    STDMETHODIMP Run(REFERENCE_TIME tStart) override;

private:
    CDump *m_pOwner;
};
