// CSource and CSourceStream: a push source whose output pins each deliver
// samples from a worker thread of their own.
//
// A derived pin implements GetMediaType, DecideBufferSize and FillBuffer (and
// CheckMediaType when it offers more than one type). The worker starts when the filter leaves the stopped state
// (samples flow while paused as well as while running) and is joined when the
// filter stops. It loops: GetDeliveryBuffer, FillBuffer, Deliver. FillBuffer
// returns S_OK for a filled sample, S_FALSE at the end of the data (the
// sample is not delivered and end of stream is sent), or a failure (the graph
// is told EC_ERRORABORT and end of stream is sent).
#pragma once

#include <thread>
#include <vector>

#include "base_filter.h"
#include "base_output_pin.h"

class CSourceStream;

class CSource : public CBaseFilter {
public:
    CSource(LPCTSTR pName, LPUNKNOWN lpunk, CLSID clsid, HRESULT *phr);
    CSource(LPCTSTR pName, LPUNKNOWN lpunk, CLSID clsid);
    // Deletes the pins.
    ~CSource() override;

    int GetPinCount() override;
    CBasePin *GetPin(int n) override;

    // Called by the CSourceStream constructor; the filter owns the pin.
    HRESULT AddPin(CSourceStream *pStream);
    HRESULT RemovePin(CSourceStream *pStream);
    CCritSec *pStateLock() { return &m_cStateLock; }

protected:
    CCritSec m_cStateLock;
    std::vector<CSourceStream *> m_paStreams;
};

class CSourceStream : public CBaseOutputPin {
public:
    CSourceStream(LPCTSTR pObjectName, HRESULT *phr, CSource *pms, LPCWSTR pName);
    ~CSourceStream() override;

    // Fills one sample; see the top of this file for the results.
    virtual HRESULT FillBuffer(IMediaSample *pSample) = 0;

    // Called on the worker thread before the first and after the last sample.
    virtual HRESULT OnThreadCreate() { return S_OK; }
    virtual HRESULT OnThreadDestroy() { return S_OK; }

    // Commits the allocator and starts the worker; the worker is stopped by
    // decommitting the allocator and joined.
    HRESULT Active() override;
    HRESULT Inactive() override;

    // Accepts exactly the type at position 0 of GetMediaType.
    HRESULT CheckMediaType(const CMediaType *pMediaType) override;
    HRESULT GetMediaType(int iPosition, CMediaType *pMediaType) override = 0;

protected:
    // The worker's loop: until FillBuffer ends the data or a delivery fails.
    virtual HRESULT DoBufferProcessingLoop();

    CSource *m_pFilter;

private:
    void ThreadProc();

    std::thread m_Thread;
};
