// CRenderedInputPin: the input pin of a renderer, which reports EC_COMPLETE to
// the graph at end of stream, at most once until the filter runs again.
#pragma once

#include "base_input_pin.h"

class CRenderedInputPin : public CBaseInputPin {
public:
    CRenderedInputPin(LPCTSTR pObjectName, CBaseFilter *pFilter, CCritSec *pLock, HRESULT *phr, LPCWSTR pName);

    // Under the filter lock: CheckStreaming; on S_OK and when not yet at end
    // of stream, marks it and, if the filter is running, reports EC_COMPLETE.
    STDMETHODIMP EndOfStream() override;
    STDMETHODIMP EndFlush() override;

    // Active clears the end-of-stream marks; Run allows one more EC_COMPLETE
    // and reports it at once when the stream already ended while paused.
    HRESULT Active() override;
    HRESULT Run(REFERENCE_TIME tStart) override;

protected:
    void DoCompleteHandling();

    BOOL m_bAtEndOfStream;
    BOOL m_bCompleteNotified;
};
