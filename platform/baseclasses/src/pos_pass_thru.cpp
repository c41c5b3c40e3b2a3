#include <qbase/pos_pass_thru.h>

// Writes phr only on failure, so a caller must set it to a success code beforehand. If pPin is
// null the object still exists, and its forwarded calls return E_NOTIMPL.
CPosPassThru::CPosPassThru(LPCTSTR pName, LPUNKNOWN pUnk, HRESULT *phr, IPin *pPin)
    : CUnknown(pName, pUnk), m_pPin(pPin)
{
    if (pPin == nullptr && phr != nullptr) {
        *phr = E_POINTER;
    }
}

STDMETHODIMP CPosPassThru::NonDelegatingQueryInterface(REFIID riid, void **ppv)
{
    CheckPointer(ppv, E_POINTER);
    // The cast matters: the two interfaces are separate bases with their own virtual tables, so
    // the pointer handed out must be the one for the id asked for.
    if (IsEqualIID(riid, IID_IMediaSeeking)) {
        return GetInterface(static_cast<IMediaSeeking *>(this), ppv);
    }
    if (IsEqualIID(riid, IID_IMediaPosition)) {
        return GetInterface(static_cast<IMediaPosition *>(this), ppv);
    }
    return CUnknown::NonDelegatingQueryInterface(riid, ppv);
}

namespace {

// Returns S_OK with one reference that the caller must release, or E_NOTIMPL with *ppInterface
// null. The output is cleared before the first test, so it is defined on each path; ppInterface
// itself must not be null.
template <typename Interface>
HRESULT GetPeerInterface(IPin *pPin, REFIID riid, Interface **ppInterface)
{
    *ppInterface = nullptr;
    if (pPin == nullptr) {
        return E_NOTIMPL;
    }
    // ConnectedTo hands back a counted pin, which has to be released once the query is done.
    IPin *pConnected = nullptr;
    if (FAILED(pPin->ConnectedTo(&pConnected)) || pConnected == nullptr) {
        return E_NOTIMPL;
    }
    const HRESULT hr = pConnected->QueryInterface(riid, reinterpret_cast<void **>(ppInterface));
    // A successful query holds its own reference, so the peer stays alive after this one is
    // dropped.
    pConnected->Release();
    // Different failures, E_NOINTERFACE among them, become the single code E_NOTIMPL, and any
    // success code becomes S_OK.
    return FAILED(hr) ? E_NOTIMPL : S_OK;
}

// Runs call on the upstream interface and releases it again.
template <typename Interface, typename Call>
HRESULT WithPeer(HRESULT hrPeer, Interface *pPeer, Call call)
{
    // After a failed lookup pPeer is null, so it is neither called nor released.
    if (FAILED(hrPeer)) {
        return hrPeer;
    }
    // The peer's result is kept across the Release and returned unchanged, so an S_FALSE from
    // IsFormatSupported still reaches the caller.
    const HRESULT hr = call(pPeer);
    pPeer->Release();
    return hr;
}

} // namespace

// A caller that gets S_OK owns a reference; the forwarding macros leave its release to WithPeer.
HRESULT CPosPassThru::GetPeer(IMediaPosition **ppMP) { return GetPeerInterface(m_pPin, IID_IMediaPosition, ppMP); }

HRESULT CPosPassThru::GetPeerSeeking(IMediaSeeking **ppMS) { return GetPeerInterface(m_pPin, IID_IMediaSeeking, ppMS); }

#define QBASE_SEEKING_PASS(call)                                                                                       \
    IMediaSeeking *pMS = nullptr;                                                                                      \
    const HRESULT hrPeer = GetPeerSeeking(&pMS);                                                                       \
    return WithPeer(hrPeer, pMS, [&](IMediaSeeking *p) { return p->call; })

#define QBASE_POSITION_PASS(call)                                                                                      \
    IMediaPosition *pMP = nullptr;                                                                                     \
    const HRESULT hrPeer = GetPeer(&pMP);                                                                              \
    return WithPeer(hrPeer, pMP, [&](IMediaPosition *p) { return p->call; })

STDMETHODIMP CPosPassThru::GetCapabilities(DWORD *pCapabilities) { QBASE_SEEKING_PASS(GetCapabilities(pCapabilities)); }

STDMETHODIMP CPosPassThru::CheckCapabilities(DWORD *pCapabilities)
{
    // The mask is read and written: the peer gets the caller's own pointer, so the reduced mask
    // lands directly in the caller's variable.
    QBASE_SEEKING_PASS(CheckCapabilities(pCapabilities));
}

STDMETHODIMP CPosPassThru::IsFormatSupported(const GUID *pFormat) { QBASE_SEEKING_PASS(IsFormatSupported(pFormat)); }

STDMETHODIMP CPosPassThru::QueryPreferredFormat(GUID *pFormat) { QBASE_SEEKING_PASS(QueryPreferredFormat(pFormat)); }

STDMETHODIMP CPosPassThru::GetTimeFormat(GUID *pFormat) { QBASE_SEEKING_PASS(GetTimeFormat(pFormat)); }

STDMETHODIMP CPosPassThru::IsUsingTimeFormat(const GUID *pFormat) { QBASE_SEEKING_PASS(IsUsingTimeFormat(pFormat)); }

STDMETHODIMP CPosPassThru::SetTimeFormat(const GUID *pFormat) { QBASE_SEEKING_PASS(SetTimeFormat(pFormat)); }

STDMETHODIMP CPosPassThru::GetDuration(LONGLONG *pDuration) { QBASE_SEEKING_PASS(GetDuration(pDuration)); }

STDMETHODIMP CPosPassThru::GetStopPosition(LONGLONG *pStop) { QBASE_SEEKING_PASS(GetStopPosition(pStop)); }

STDMETHODIMP CPosPassThru::GetCurrentPosition(LONGLONG *pCurrent) { QBASE_SEEKING_PASS(GetCurrentPosition(pCurrent)); }

STDMETHODIMP CPosPassThru::ConvertTimeFormat(LONGLONG *pTarget, const GUID *pTargetFormat, LONGLONG Source,
                                             const GUID *pSourceFormat)
{
    QBASE_SEEKING_PASS(ConvertTimeFormat(pTarget, pTargetFormat, Source, pSourceFormat));
}

STDMETHODIMP CPosPassThru::SetPositions(LONGLONG *pCurrent, DWORD dwCurrentFlags, LONGLONG *pStop, DWORD dwStopFlags)
{
    // Both pointers go through as they are, so with AM_SEEKING_ReturnTime the peer writes the
    // resulting times into the caller's variables.
    QBASE_SEEKING_PASS(SetPositions(pCurrent, dwCurrentFlags, pStop, dwStopFlags));
}

STDMETHODIMP CPosPassThru::GetPositions(LONGLONG *pCurrent, LONGLONG *pStop)
{
    QBASE_SEEKING_PASS(GetPositions(pCurrent, pStop));
}

STDMETHODIMP CPosPassThru::GetAvailable(LONGLONG *pEarliest, LONGLONG *pLatest)
{
    QBASE_SEEKING_PASS(GetAvailable(pEarliest, pLatest));
}

STDMETHODIMP CPosPassThru::SetRate(double dRate) { QBASE_SEEKING_PASS(SetRate(dRate)); }

STDMETHODIMP CPosPassThru::GetRate(double *pdRate) { QBASE_SEEKING_PASS(GetRate(pdRate)); }

STDMETHODIMP CPosPassThru::GetPreroll(LONGLONG *pllPreroll) { QBASE_SEEKING_PASS(GetPreroll(pllPreroll)); }

STDMETHODIMP CPosPassThru::GetTypeInfoCount(UINT *pctinfo)
{
    // The count is set to zero even though the call fails, so a caller that ignores the result
    // sees no type information.
    CheckPointer(pctinfo, E_POINTER);
    *pctinfo = 0;
    return E_NOTIMPL;
}

STDMETHODIMP CPosPassThru::GetTypeInfo(UINT, LCID, ITypeInfo **ppTInfo)
{
    CheckPointer(ppTInfo, E_POINTER);
    *ppTInfo = nullptr;
    return E_NOTIMPL;
}

// Names are never resolved and Invoke fails as well, so the position properties are reachable only
// through the virtual table.
STDMETHODIMP CPosPassThru::GetIDsOfNames(REFIID, LPOLESTR *, UINT, LCID, DISPID *) { return E_NOTIMPL; }

STDMETHODIMP CPosPassThru::Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS *, VARIANT *, EXCEPINFO *, UINT *)
{
    return E_NOTIMPL;
}

STDMETHODIMP CPosPassThru::get_Duration(REFTIME *plength) { QBASE_POSITION_PASS(get_Duration(plength)); }

STDMETHODIMP CPosPassThru::put_CurrentPosition(REFTIME llTime) { QBASE_POSITION_PASS(put_CurrentPosition(llTime)); }

STDMETHODIMP CPosPassThru::get_CurrentPosition(REFTIME *pllTime) { QBASE_POSITION_PASS(get_CurrentPosition(pllTime)); }

STDMETHODIMP CPosPassThru::get_StopTime(REFTIME *pllTime) { QBASE_POSITION_PASS(get_StopTime(pllTime)); }

STDMETHODIMP CPosPassThru::put_StopTime(REFTIME llTime) { QBASE_POSITION_PASS(put_StopTime(llTime)); }

STDMETHODIMP CPosPassThru::get_PrerollTime(REFTIME *pllTime) { QBASE_POSITION_PASS(get_PrerollTime(pllTime)); }

STDMETHODIMP CPosPassThru::put_PrerollTime(REFTIME llTime) { QBASE_POSITION_PASS(put_PrerollTime(llTime)); }

STDMETHODIMP CPosPassThru::put_Rate(double dRate) { QBASE_POSITION_PASS(put_Rate(dRate)); }

STDMETHODIMP CPosPassThru::get_Rate(double *pdRate) { QBASE_POSITION_PASS(get_Rate(pdRate)); }

STDMETHODIMP CPosPassThru::CanSeekForward(LONG *pCanSeekForward)
{
    QBASE_POSITION_PASS(CanSeekForward(pCanSeekForward));
}

STDMETHODIMP CPosPassThru::CanSeekBackward(LONG *pCanSeekBackward)
{
    QBASE_POSITION_PASS(CanSeekBackward(pCanSeekBackward));
}
