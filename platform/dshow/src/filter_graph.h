// A minimal filter graph: holds filters, connects pins directly, changes the
// state of all its filters (downstream filters first) and collects their
// events. It has no reference clock and no intelligent connect.
#pragma once

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

#include <qds/interfaces.h>

#include "graph_events.h"

class CFilterGraph final : public IGraphBuilder, public IMediaControl, public IMediaEvent, public IMediaEventSink {
public:
    CFilterGraph() = default;
    CFilterGraph(const CFilterGraph &) = delete;
    CFilterGraph &operator=(const CFilterGraph &) = delete;

    STDMETHODIMP QueryInterface(REFIID riid, void **ppv) override;
    STDMETHODIMP_(ULONG) AddRef() override;
    STDMETHODIMP_(ULONG) Release() override;

    // IFilterGraph. A name already in use gets a numbered suffix and
    // VFW_S_DUPLICATE_NAME. RemoveFilter stops the filter and breaks both
    // ends of each of its connections first.
    STDMETHODIMP AddFilter(IBaseFilter *pFilter, LPCWSTR pName) override;
    STDMETHODIMP RemoveFilter(IBaseFilter *pFilter) override;
    STDMETHODIMP EnumFilters(IEnumFilters **ppEnum) override;
    STDMETHODIMP FindFilterByName(LPCWSTR pName, IBaseFilter **ppFilter) override;
    // Both pins' filters must be in the graph and the graph stopped.
    STDMETHODIMP ConnectDirect(IPin *ppinOut, IPin *ppinIn, const AM_MEDIA_TYPE *pmt) override;
    STDMETHODIMP Reconnect(IPin *ppin) override;
    // Disconnects this one pin (the caller disconnects the other end too).
    STDMETHODIMP Disconnect(IPin *ppin) override;
    STDMETHODIMP SetDefaultSyncSource() override;

    // IGraphBuilder: Connect is ConnectDirect with no media type; rendering
    // and source creation are not supported.
    STDMETHODIMP Connect(IPin *ppinOut, IPin *ppinIn) override;
    STDMETHODIMP Render(IPin *ppinOut) override;
    STDMETHODIMP RenderFile(LPCWSTR lpcwstrFile, LPCWSTR lpcwstrPlayList) override;
    STDMETHODIMP AddSourceFilter(LPCWSTR lpcwstrFileName, LPCWSTR lpcwstrFilterName, IBaseFilter **ppFilter) override;
    STDMETHODIMP SetLogFile(DWORD_PTR hFile) override;
    STDMETHODIMP Abort() override;
    STDMETHODIMP ShouldOperationContinue() override;

    // IDispatch of IMediaControl and IMediaEvent: no type library.
    STDMETHODIMP GetTypeInfoCount(UINT *pctinfo) override;
    STDMETHODIMP GetTypeInfo(UINT iTInfo, LCID lcid, ITypeInfo **ppTInfo) override;
    STDMETHODIMP GetIDsOfNames(REFIID riid, LPOLESTR *rgszNames, UINT cNames, LCID lcid, DISPID *rgDispId) override;
    STDMETHODIMP Invoke(DISPID dispIdMember, REFIID riid, LCID lcid, WORD wFlags, DISPPARAMS *pDispParams,
                        VARIANT *pVarResult, EXCEPINFO *pExcepInfo, UINT *puArgErr) override;

    // IMediaControl. Run pauses a stopped graph first; a failing filter
    // stops the change and its failure is returned. Stop stops every filter
    // and returns the first failure.
    STDMETHODIMP Run() override;
    STDMETHODIMP Pause() override;
    STDMETHODIMP Stop() override;
    STDMETHODIMP GetState(LONG msTimeout, OAFilterState *pfs) override;
    STDMETHODIMP RenderFile(BSTR strFilename) override;
    STDMETHODIMP AddSourceFilter(BSTR strFilename, IDispatch **ppUnk) override;
    STDMETHODIMP get_FilterCollection(IDispatch **ppUnk) override;
    STDMETHODIMP get_RegFilterCollection(IDispatch **ppUnk) override;
    STDMETHODIMP StopWhenReady() override;

    // IMediaEvent: see CGraphEvents. There is no event handle.
    STDMETHODIMP GetEventHandle(OAEVENT *hEvent) override;
    STDMETHODIMP GetEvent(LONG *lEventCode, LONG_PTR *lParam1, LONG_PTR *lParam2, LONG msTimeout) override;
    STDMETHODIMP WaitForCompletion(LONG msTimeout, LONG *pEvCode) override;
    STDMETHODIMP CancelDefaultHandling(LONG lEvCode) override;
    STDMETHODIMP RestoreDefaultHandling(LONG lEvCode) override;
    STDMETHODIMP FreeEventParams(LONG lEvCode, LONG_PTR lParam1, LONG_PTR lParam2) override;

    // IMediaEventSink, called by the filters on any thread.
    STDMETHODIMP Notify(LONG EventCode, LONG_PTR EventParam1, LONG_PTR EventParam2) override;

private:
    struct FilterEntry {
        IBaseFilter *pFilter;
        std::u16string name;
    };

    ~CFilterGraph();

    IFilterGraph *AsFilterGraph() { return static_cast<IGraphBuilder *>(this); }
    bool Contains(IBaseFilter *pFilter) const;
    bool PinInGraph(IPin *pPin) const;
    std::u16string UniqueName(LPCWSTR pName) const;
    // The filters with each filter after every filter downstream of it.
    std::vector<IBaseFilter *> DownstreamFirst() const;
    LONG CountRenderers() const;
    HRESULT PauseFilters();
    // Pauses a stopped graph: its sources start a new stream.
    HRESULT StartFilters();
    HRESULT RunFilters();
    HRESULT StopFilters();
    void RemoveAt(size_t iFilter);

    std::atomic<ULONG> m_cRef{1};
    mutable std::recursive_mutex m_Lock;
    std::vector<FilterEntry> m_Filters;
    FILTER_STATE m_State = State_Stopped;
    CGraphEvents m_Events;
};
