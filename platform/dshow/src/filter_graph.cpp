/*
 * Keeps a list of filters, connects their pins and moves them together between stopped, paused and
 * running. AddFilter takes one reference to a filter and RemoveAt gives it back. Run, Pause and
 * Stop hold m_Lock, walk the filters in the order DownstreamFirst gives and keep the outcome in
 * m_State, telling m_Events when a stream or a run begins or ends. Event calls go straight to
 * m_Events without m_Lock, so a filter's thread can report while another thread is changing the
 * state.
 */
#include "filter_graph.h"

#include <algorithm>
#include <new>

#include "enum_filters.h"

namespace {

// The filter that owns pPin, compared by pointer only (no reference kept).
IBaseFilter *PinFilter(IPin *pPin)
{
    PIN_INFO info = {};
    if (FAILED(pPin->QueryPinInfo(&info)) || info.pFilter == nullptr) {
        return nullptr;
    }
    // QueryPinInfo returns the filter with a reference, which is dropped at once. The result
    // serves for comparison with m_Filters and must not be called through.
    info.pFilter->Release();
    return info.pFilter;
}

// Calls visit for each pin in turn. The pin is released right after the call, so a visitor that
// wants to keep it must take its own reference. A filter whose EnumPins fails is treated as having
// no pins.
template <typename Visit>
void ForEachPin(IBaseFilter *pFilter, Visit visit)
{
    IEnumPins *pEnum = nullptr;
    if (FAILED(pFilter->EnumPins(&pEnum))) {
        return;
    }
    IPin *pPin = nullptr;
    // Anything but S_OK ends the walk, whether the pins have run out or the enumerator has failed.
    while (pEnum->Next(1, &pPin, nullptr) == S_OK) {
        visit(pPin);
        pPin->Release();
    }
    pEnum->Release();
}

PIN_DIRECTION Direction(IPin *pPin)
{
    // The preset value stands if the query fails, so such a pin counts as an input.
    PIN_DIRECTION dir = PINDIR_INPUT;
    pPin->QueryDirection(&dir);
    return dir;
}

// The pin at the other end of pPin's connection with one reference, or NULL.
IPin *Peer(IPin *pPin)
{
    IPin *pPeer = nullptr;
    if (FAILED(pPin->ConnectedTo(&pPeer))) {
        return nullptr;
    }
    return pPeer;
}

// The filters connected to pFilter's output pins, without references. The list can hold one filter
// twice, when two pins lead to it, and can hold null where PinFilter finds no owner;
// DownstreamFirst copes with both.
std::vector<IBaseFilter *> DownstreamOf(IBaseFilter *pFilter)
{
    std::vector<IBaseFilter *> downstream;
    ForEachPin(pFilter, [&](IPin *pPin) {
        if (Direction(pPin) != PINDIR_OUTPUT) {
            return;
        }
        if (IPin *pPeer = Peer(pPin)) {
            downstream.push_back(PinFilter(pPeer));
            pPeer->Release();
        }
    });
    return downstream;
}

// A renderer has a connected input pin and no output pin; it sends EC_COMPLETE.
bool IsRenderer(IBaseFilter *pFilter)
{
    bool bConnectedInput = false;
    bool bOutput = false;
    ForEachPin(pFilter, [&](IPin *pPin) {
        // An output pin rules the filter out even when it is not connected, while an input pin
        // counts only when it has a peer. A filter left unconnected in the graph is therefore not
        // expected to send EC_COMPLETE.
        if (Direction(pPin) == PINDIR_OUTPUT) {
            bOutput = true;
        } else if (IPin *pPeer = Peer(pPin)) {
            bConnectedInput = true;
            pPeer->Release();
        }
    });
    return bConnectedInput && !bOutput;
}

// Disconnect on a pin clears only that pin's side, so both ends are called. The peer is fetched
// first, because pPin can no longer name it once it is disconnected.
void DisconnectAll(IBaseFilter *pFilter)
{
    ForEachPin(pFilter, [](IPin *pPin) {
        if (IPin *pPeer = Peer(pPin)) {
            pPeer->Disconnect();
            pPeer->Release();
            pPin->Disconnect();
        }
    });
}

} // namespace

CFilterGraph::~CFilterGraph()
{
    // All filters are stopped before the first one is taken out, so none is still streaming into a
    // neighbour that is being disconnected.
    StopFilters();
    m_Events.EndRun();
    while (!m_Filters.empty()) {
        // Removing from the back means that erase has no later entries to shift.
        RemoveAt(m_Filters.size() - 1);
    }
}

STDMETHODIMP CFilterGraph::QueryInterface(REFIID riid, void **ppv)
{
    if (ppv == nullptr) {
        return E_POINTER;
    }
    // IUnknown always comes from the IGraphBuilder base: COM compares objects by that pointer, so
    // it must be the same on each query. IDispatch is not offered by itself, only through
    // IMediaControl and IMediaEvent.
    if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IFilterGraph) || IsEqualIID(riid, IID_IGraphBuilder)) {
        *ppv = static_cast<IGraphBuilder *>(this);
    } else if (IsEqualIID(riid, IID_IMediaControl)) {
        *ppv = static_cast<IMediaControl *>(this);
    } else if (IsEqualIID(riid, IID_IMediaEvent)) {
        *ppv = static_cast<IMediaEvent *>(this);
    } else if (IsEqualIID(riid, IID_IMediaEventSink)) {
        *ppv = static_cast<IMediaEventSink *>(this);
    } else {
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    AddRef();
    return S_OK;
}

STDMETHODIMP_(ULONG) CFilterGraph::AddRef() { return ++m_cRef; }

STDMETHODIMP_(ULONG) CFilterGraph::Release()
{
    // The count is kept in a local because the members are gone after delete.
    const ULONG cRef = --m_cRef;
    if (cRef == 0) {
        delete this;
    }
    return cRef;
}

bool CFilterGraph::Contains(IBaseFilter *pFilter) const
{
    return std::any_of(m_Filters.begin(), m_Filters.end(),
                       [pFilter](const FilterEntry &entry) { return entry.pFilter == pFilter; });
}

bool CFilterGraph::PinInGraph(IPin *pPin) const
{
    IBaseFilter *pFilter = PinFilter(pPin);
    return pFilter != nullptr && Contains(pFilter);
}

// Returns pName, or "Filter" for null, if no entry uses it; otherwise the first free numbered
// form. The caller holds m_Lock, so the name stays free until it is stored.
std::u16string CFilterGraph::UniqueName(LPCWSTR pName) const
{
    const std::u16string base = pName != nullptr ? std::u16string(pName) : std::u16string(u"Filter");
    auto taken = [this](const std::u16string &name) {
        return std::any_of(m_Filters.begin(), m_Filters.end(),
                           [&name](const FilterEntry &entry) { return entry.name == name; });
    };
    if (!taken(base)) {
        return base;
    }
    for (unsigned n = 1;; n++) {
        const std::string digits = std::to_string(n);
        // Pads the number to four digits: 1 gives "Filter 0001" and 12 gives "Filter 0012". From
        // 10000 on, the min keeps the pad count at 0 instead of letting the unsigned subtraction
        // wrap.
        std::u16string name = base + u" " + std::u16string(4 - std::min<size_t>(digits.size(), 4), u'0') +
                              std::u16string(digits.begin(), digits.end());
        if (!taken(name)) {
            return name;
        }
    }
}

STDMETHODIMP CFilterGraph::AddFilter(IBaseFilter *pFilter, LPCWSTR pName)
{
    if (pFilter == nullptr) {
        return E_POINTER;
    }
    std::lock_guard<std::recursive_mutex> lock(m_Lock);
    if (Contains(pFilter)) {
        return E_INVALIDARG;
    }
    FilterEntry entry;
    try {
        entry = {pFilter, UniqueName(pName)};
        // Everything that can run out of memory happens before the filter joins. With the room
        // reserved, the push_back below cannot fail and leave a joined filter that the graph does
        // not list.
        m_Filters.reserve(m_Filters.size() + 1);
    } catch (const std::bad_alloc &) {
        return E_OUTOFMEMORY;
    }
    const HRESULT hr = pFilter->JoinFilterGraph(AsFilterGraph(), entry.name.c_str());
    if (FAILED(hr)) {
        return hr;
    }
    // Only a name the caller gave can be reported as changed. A second filter added with a null
    // name becomes "Filter 0001" and still returns S_OK.
    const bool bRenamed = pName != nullptr && entry.name != pName;
    m_Filters.push_back(std::move(entry));
    pFilter->AddRef();
    return bRenamed ? VFW_S_DUPLICATE_NAME : S_OK;
}

// Takes one filter out; iFilter must be a valid index. The filter is stopped before its
// connections are broken and told it has left the graph before its entry goes. Failures on the way
// are ignored, so removal always completes. The graph's reference is released last, because the
// filter is used up to that point.
void CFilterGraph::RemoveAt(size_t iFilter)
{
    IBaseFilter *pFilter = m_Filters[iFilter].pFilter;
    pFilter->Stop();
    DisconnectAll(pFilter);
    pFilter->JoinFilterGraph(nullptr, nullptr);
    m_Filters.erase(m_Filters.begin() + static_cast<std::ptrdiff_t>(iFilter));
    pFilter->Release();
}

STDMETHODIMP CFilterGraph::RemoveFilter(IBaseFilter *pFilter)
{
    if (pFilter == nullptr) {
        return E_POINTER;
    }
    std::lock_guard<std::recursive_mutex> lock(m_Lock);
    for (size_t i = 0; i < m_Filters.size(); i++) {
        if (m_Filters[i].pFilter == pFilter) {
            RemoveAt(i);
            return S_OK;
        }
    }
    return VFW_E_NOT_FOUND;
}

STDMETHODIMP CFilterGraph::EnumFilters(IEnumFilters **ppEnum)
{
    if (ppEnum == nullptr) {
        return E_POINTER;
    }
    std::lock_guard<std::recursive_mutex> lock(m_Lock);
    try {
        // The enumerator gets a separate list filled under the lock, not m_Filters itself.
        std::vector<IBaseFilter *> filters;
        for (const FilterEntry &entry : m_Filters) {
            filters.push_back(entry.pFilter);
        }
        *ppEnum = new CEnumFilters(filters);
    } catch (const std::bad_alloc &) {
        *ppEnum = nullptr;
        return E_OUTOFMEMORY;
    }
    return S_OK;
}

STDMETHODIMP CFilterGraph::FindFilterByName(LPCWSTR pName, IBaseFilter **ppFilter)
{
    if (pName == nullptr || ppFilter == nullptr) {
        return E_POINTER;
    }
    std::lock_guard<std::recursive_mutex> lock(m_Lock);
    *ppFilter = nullptr;
    for (const FilterEntry &entry : m_Filters) {
        if (entry.name == pName) {
            *ppFilter = entry.pFilter;
            // The caller owns this reference and must release it.
            entry.pFilter->AddRef();
            return S_OK;
        }
    }
    return VFW_E_NOT_FOUND;
}

STDMETHODIMP CFilterGraph::ConnectDirect(IPin *ppinOut, IPin *ppinIn, const AM_MEDIA_TYPE *pmt)
{
    if (ppinOut == nullptr || ppinIn == nullptr) {
        return E_POINTER;
    }
    std::lock_guard<std::recursive_mutex> lock(m_Lock);
    // Checked under the lock, so the graph cannot start between this test and the connection.
    if (m_State != State_Stopped) {
        return VFW_E_NOT_STOPPED;
    }
    if (!PinInGraph(ppinOut) || !PinInGraph(ppinIn)) {
        return VFW_E_NOT_IN_GRAPH;
    }
    if (Direction(ppinOut) != PINDIR_OUTPUT || Direction(ppinIn) != PINDIR_INPUT) {
        return VFW_E_INVALID_DIRECTION;
    }
    // The output pin leads the connection, and its result is returned as it stands. A null pmt
    // leaves the choice of media type to the pins.
    return ppinOut->Connect(ppinIn, pmt);
}

STDMETHODIMP CFilterGraph::Reconnect(IPin *) { return E_NOTIMPL; }

STDMETHODIMP CFilterGraph::Disconnect(IPin *ppin)
{
    if (ppin == nullptr) {
        return E_POINTER;
    }
    std::lock_guard<std::recursive_mutex> lock(m_Lock);
    return ppin->Disconnect();
}

// Succeeds without choosing a clock, so callers that ask for the default one can carry on.
STDMETHODIMP CFilterGraph::SetDefaultSyncSource() { return S_OK; }

STDMETHODIMP CFilterGraph::Connect(IPin *ppinOut, IPin *ppinIn) { return ConnectDirect(ppinOut, ppinIn, nullptr); }

STDMETHODIMP CFilterGraph::Render(IPin *) { return E_NOTIMPL; }

STDMETHODIMP CFilterGraph::RenderFile(LPCWSTR, LPCWSTR) { return E_NOTIMPL; }

// The out pointer is cleared even though the call fails, so the caller never reads a stale value
// from it. The other unsupported calls with an out parameter do the same.
STDMETHODIMP CFilterGraph::AddSourceFilter(LPCWSTR, LPCWSTR, IBaseFilter **ppFilter)
{
    if (ppFilter != nullptr) {
        *ppFilter = nullptr;
    }
    return E_NOTIMPL;
}

STDMETHODIMP CFilterGraph::SetLogFile(DWORD_PTR) { return S_OK; }

STDMETHODIMP CFilterGraph::Abort() { return S_OK; }

STDMETHODIMP CFilterGraph::ShouldOperationContinue() { return S_OK; }

STDMETHODIMP CFilterGraph::GetTypeInfoCount(UINT *pctinfo)
{
    if (pctinfo != nullptr) {
        *pctinfo = 0;
    }
    return E_NOTIMPL;
}

STDMETHODIMP CFilterGraph::GetTypeInfo(UINT, LCID, ITypeInfo **ppTInfo)
{
    if (ppTInfo != nullptr) {
        *ppTInfo = nullptr;
    }
    return E_NOTIMPL;
}

STDMETHODIMP CFilterGraph::GetIDsOfNames(REFIID, LPOLESTR *, UINT, LCID, DISPID *) { return E_NOTIMPL; }

STDMETHODIMP CFilterGraph::Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS *, VARIANT *, EXCEPINFO *, UINT *)
{
    return E_NOTIMPL;
}

// Repeatedly picks the first pending filter whose downstream filters are all placed. For a source,
// transform and renderer added in that order, the first pass finds only the renderer ready, as it
// has nothing downstream; the transform follows, then the source. Receivers thus change state
// before the filters that feed them.
std::vector<IBaseFilter *> CFilterGraph::DownstreamFirst() const
{
    std::vector<IBaseFilter *> ordered;
    std::vector<IBaseFilter *> pending;
    for (const FilterEntry &entry : m_Filters) {
        pending.push_back(entry.pFilter);
    }
    auto placed = [&ordered](IBaseFilter *pFilter) {
        return std::find(ordered.begin(), ordered.end(), pFilter) != ordered.end();
    };
    while (!pending.empty()) {
        auto ready = std::find_if(pending.begin(), pending.end(), [&](IBaseFilter *pFilter) {
            const std::vector<IBaseFilter *> downstream = DownstreamOf(pFilter);
            // A neighbour outside the graph, or a null one, will never be placed, so it must not
            // hold pFilter back.
            return std::all_of(downstream.begin(), downstream.end(),
                               [&](IBaseFilter *pNext) { return placed(pNext) || !Contains(pNext); });
        });
        // A cycle cannot be ordered; take the filters as they come.
        if (ready == pending.end()) {
            ready = pending.begin();
        }
        ordered.push_back(*ready);
        pending.erase(ready);
    }
    return ordered;
}

LONG CFilterGraph::CountRenderers() const
{
    return static_cast<LONG>(std::count_if(m_Filters.begin(), m_Filters.end(),
                                           [](const FilterEntry &entry) { return IsRenderer(entry.pFilter); }));
}

// Pauses receivers before their sources, so that a source finds them ready when it begins to
// deliver. The first failure ends the walk and leaves m_State as it was, though filters earlier in
// the order have already paused. Any success code counts, so S_FALSE from a filter becomes S_OK
// here.
HRESULT CFilterGraph::PauseFilters()
{
    for (IBaseFilter *pFilter : DownstreamFirst()) {
        const HRESULT hr = pFilter->Pause();
        if (FAILED(hr)) {
            return hr;
        }
    }
    m_State = State_Paused;
    return S_OK;
}

HRESULT CFilterGraph::StartFilters()
{
    // The renderers are counted before any filter pauses, so m_Events knows how many to expect
    // before the first event can arrive.
    m_Events.BeginStream(CountRenderers());
    return PauseFilters();
}

HRESULT CFilterGraph::RunFilters()
{
    for (IBaseFilter *pFilter : DownstreamFirst()) {
        // The start time is 0, as the graph has no clock to take one from.
        const HRESULT hr = pFilter->Run(0);
        if (FAILED(hr)) {
            return hr;
        }
    }
    m_State = State_Running;
    return S_OK;
}

// Does not look at m_State first: after a failed start the graph may still be marked stopped while
// some filters are paused, and those must be stopped too. One failure does not spare the rest, and
// the graph ends up stopped either way.
HRESULT CFilterGraph::StopFilters()
{
    HRESULT hrFirst = S_OK;
    for (IBaseFilter *pFilter : DownstreamFirst()) {
        const HRESULT hr = pFilter->Stop();
        if (FAILED(hr) && SUCCEEDED(hrFirst)) {
            hrFirst = hr;
        }
    }
    m_State = State_Stopped;
    return hrFirst;
}

STDMETHODIMP CFilterGraph::Run()
{
    // The lock is recursive, so a filter that calls back into the graph on this thread during the
    // change does not block itself.
    std::lock_guard<std::recursive_mutex> lock(m_Lock);
    if (m_State == State_Running) {
        return S_OK;
    }
    // Counting starts before any filter changes state: a source's worker may
    // abort while the filters are still pausing, and a renderer already at
    // the end of its stream reports EC_COMPLETE from its Run.
    m_Events.BeginRun();
    // A paused graph already began its stream in Pause, so it goes straight to RunFilters and the
    // renderers are not counted again.
    HRESULT hr = m_State == State_Stopped ? StartFilters() : S_OK;
    if (SUCCEEDED(hr)) {
        hr = RunFilters();
    }
    if (FAILED(hr)) {
        // Undoes BeginRun. m_State keeps the last step that succeeded: if pausing worked and
        // running failed, the graph remains paused.
        m_Events.EndRun();
    }
    return hr;
}

STDMETHODIMP CFilterGraph::Pause()
{
    std::lock_guard<std::recursive_mutex> lock(m_Lock);
    // Pausing ends the run but not the stream: from the running state BeginStream is not called
    // again, and a later Run resumes with the same renderer count.
    m_Events.EndRun();
    return m_State == State_Stopped ? StartFilters() : PauseFilters();
}

STDMETHODIMP CFilterGraph::Stop()
{
    std::lock_guard<std::recursive_mutex> lock(m_Lock);
    // The run is ended before the filters stop, so events they send while stopping arrive after
    // EndRun.
    m_Events.EndRun();
    return StopFilters();
}

// Reports the state the graph last recorded, without asking the filters; the timeout is not used.
STDMETHODIMP CFilterGraph::GetState(LONG, OAFilterState *pfs)
{
    if (pfs == nullptr) {
        return E_POINTER;
    }
    std::lock_guard<std::recursive_mutex> lock(m_Lock);
    *pfs = m_State;
    return S_OK;
}

STDMETHODIMP CFilterGraph::RenderFile(BSTR) { return E_NOTIMPL; }

STDMETHODIMP CFilterGraph::AddSourceFilter(BSTR, IDispatch **ppUnk)
{
    if (ppUnk != nullptr) {
        *ppUnk = nullptr;
    }
    return E_NOTIMPL;
}

STDMETHODIMP CFilterGraph::get_FilterCollection(IDispatch **ppUnk)
{
    if (ppUnk != nullptr) {
        *ppUnk = nullptr;
    }
    return E_NOTIMPL;
}

STDMETHODIMP CFilterGraph::get_RegFilterCollection(IDispatch **ppUnk)
{
    if (ppUnk != nullptr) {
        *ppUnk = nullptr;
    }
    return E_NOTIMPL;
}

STDMETHODIMP CFilterGraph::StopWhenReady() { return Stop(); }

STDMETHODIMP CFilterGraph::GetEventHandle(OAEVENT *hEvent)
{
    if (hEvent != nullptr) {
        *hEvent = 0;
    }
    return E_NOTIMPL;
}

STDMETHODIMP CFilterGraph::GetEvent(LONG *lEventCode, LONG_PTR *lParam1, LONG_PTR *lParam2, LONG msTimeout)
{
    return m_Events.GetEvent(lEventCode, lParam1, lParam2, msTimeout);
}

// Waits without holding m_Lock, so another thread can still call Stop or Pause in the meantime.
STDMETHODIMP CFilterGraph::WaitForCompletion(LONG msTimeout, LONG *pEvCode)
{
    return m_Events.WaitForCompletion(msTimeout, pEvCode);
}

STDMETHODIMP CFilterGraph::CancelDefaultHandling(LONG) { return E_NOTIMPL; }

STDMETHODIMP CFilterGraph::RestoreDefaultHandling(LONG) { return E_NOTIMPL; }

STDMETHODIMP CFilterGraph::FreeEventParams(LONG, LONG_PTR, LONG_PTR) { return S_OK; }

// Takes no graph lock. A filter may call this from its own thread while Run or Stop holds m_Lock,
// and waiting here could deadlock with a filter that waits for that thread.
STDMETHODIMP CFilterGraph::Notify(LONG EventCode, LONG_PTR EventParam1, LONG_PTR EventParam2)
{
    return m_Events.Notify(EventCode, EventParam1, EventParam2);
}
