// Filters built on the base classes for the tests: a renderer whose input pin
// logs its connection steps and can be told to fail one, a push source, and a
// recording stand-in for the graph's event sink.
#pragma once

#include <atomic>
#include <string>
#include <vector>

#include <qbase/streams.h>

// The media type the test source offers: 44100 Hz, 2 channels, 16 bits.
CMediaType MakePcmMediaType();

class CTestRendererPin : public CRenderedInputPin {
public:
    CTestRendererPin(CBaseFilter *pFilter, CCritSec *pLock, HRESULT *phr);

    HRESULT CheckMediaType(const CMediaType *pmt) override;
    HRESULT SetMediaType(const CMediaType *pmt) override;
    HRESULT CompleteConnect(IPin *pReceivePin) override;
    HRESULT BreakConnect() override;
    STDMETHODIMP Receive(IMediaSample *pSample) override;

    // Results the connection steps return instead of succeeding.
    HRESULT m_hrCheck = S_OK;
    HRESULT m_hrSet = S_OK;
    HRESULT m_hrComplete = S_OK;
    // A failure Receive returns for every sample once the stream is checked.
    HRESULT m_hrReceive = S_OK;
    // The steps in the order they ran.
    std::vector<std::string> m_log;
    std::atomic<LONGLONG> m_cbReceived{0};

    IMemAllocator *Allocator() const { return m_pAllocator; }
};

class CTestRenderer : public CBaseFilter {
public:
    // Created with one reference.
    static CTestRenderer *Create();

    int GetPinCount() override { return 1; }
    CBasePin *GetPin(int n) override { return n == 0 ? &m_pin : nullptr; }
    CTestRendererPin &Pin() { return m_pin; }
    IBaseFilter *Filter() { return this; }

private:
    CTestRenderer();

    CCritSec m_csFilter;
    CTestRendererPin m_pin;
};

class CTestSourceStream : public CSourceStream {
public:
    CTestSourceStream(HRESULT *phr, CSource *pSource);

    HRESULT GetMediaType(int iPosition, CMediaType *pMediaType) override;
    HRESULT DecideBufferSize(IMemAllocator *pAlloc, ALLOCATOR_PROPERTIES *pRequest) override;
    HRESULT FillBuffer(IMediaSample *pSample) override;
    HRESULT OnThreadCreate() override;
    HRESULT OnThreadDestroy() override;

    // Each run delivers m_cSamples samples of m_cbSample bytes.
    LONG m_cSamples = 5;
    LONG m_cbSample = 1000;
    // A failure the worker starts with: it aborts before its first sample.
    HRESULT m_hrStart = S_OK;
    // Set when the worker has ended (after its last event).
    std::atomic<bool> m_bWorkerEnded{false};

private:
    LONG m_iSample = 0;
};

class CTestSource : public CSource {
public:
    // Created with one reference.
    static CTestSource *Create();

    CTestSourceStream &Stream() { return *m_pStream; }
    IBaseFilter *Filter() { return this; }

    // Leaving the stopped state starts the worker; with m_bPauseAwaitsWorker
    // Pause returns only once the worker has ended, so that whatever the
    // worker reports lands while the graph is still pausing its filters.
    STDMETHODIMP Pause() override;
    bool m_bPauseAwaitsWorker = false;

private:
    CTestSource();

    CTestSourceStream *m_pStream;
};

// Stands in for the graph a filter joins: records the events it is sent.
class CRecordingGraph final : public IFilterGraph, public IMediaEventSink {
public:
    struct Event {
        LONG lCode;
        LONG_PTR lParam1;
        LONG_PTR lParam2;
    };

    virtual ~CRecordingGraph() = default;

    STDMETHODIMP QueryInterface(REFIID riid, void **ppv) override;
    STDMETHODIMP_(ULONG) AddRef() override { return 2; }
    STDMETHODIMP_(ULONG) Release() override { return 1; }

    STDMETHODIMP AddFilter(IBaseFilter *, LPCWSTR) override { return E_NOTIMPL; }
    STDMETHODIMP RemoveFilter(IBaseFilter *) override { return E_NOTIMPL; }
    STDMETHODIMP EnumFilters(IEnumFilters **) override { return E_NOTIMPL; }
    STDMETHODIMP FindFilterByName(LPCWSTR, IBaseFilter **) override { return E_NOTIMPL; }
    STDMETHODIMP ConnectDirect(IPin *, IPin *, const AM_MEDIA_TYPE *) override { return E_NOTIMPL; }
    STDMETHODIMP Reconnect(IPin *) override { return E_NOTIMPL; }
    STDMETHODIMP Disconnect(IPin *) override { return E_NOTIMPL; }
    STDMETHODIMP SetDefaultSyncSource() override { return E_NOTIMPL; }

    STDMETHODIMP Notify(LONG EventCode, LONG_PTR EventParam1, LONG_PTR EventParam2) override;

    std::vector<Event> m_events;
};
