// The source's output pin: offers one PCM type (the input's rate and channel
// count at the chosen width), delivers media samples from its own streaming
// thread through the base classes' allocator, answers IMediaSeeking with the
// duration and the position reached, and ends the stream.
#pragma once

#include <qbase/base_output_pin.h>

#include <atomic>
#include <thread>

#include "host/input/sound_file_reader.h"

class CSoundSourcePin final : public CBaseOutputPin, public IMediaSeeking {
public:
    CSoundSourcePin(CBaseFilter *pFilter, CCritSec *pLock, CSoundFileReader *pReader, HRESULT *phr);
    ~CSoundSourcePin() override;

    DECLARE_IUNKNOWN
    STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void **ppv) override;

    HRESULT CheckMediaType(const CMediaType *pmt) override;
    HRESULT GetMediaType(int iPosition, CMediaType *pMediaType) override;
    HRESULT DecideBufferSize(IMemAllocator *pAlloc, ALLOCATOR_PROPERTIES *pRequest) override;

    // Start and stop the streaming thread with the filter's state.
    HRESULT Active() override;
    HRESULT Inactive() override;

    // The first failure of reading or delivery, S_OK when there was none.
    HRESULT StreamError() const { return m_hrStream.load(); }

    // IMediaSeeking: media time only; positions can be read, not set.
    STDMETHODIMP GetCapabilities(DWORD *pCapabilities) override;
    STDMETHODIMP CheckCapabilities(DWORD *pCapabilities) override;
    STDMETHODIMP IsFormatSupported(const GUID *pFormat) override;
    STDMETHODIMP QueryPreferredFormat(GUID *pFormat) override;
    STDMETHODIMP GetTimeFormat(GUID *pFormat) override;
    STDMETHODIMP IsUsingTimeFormat(const GUID *pFormat) override;
    STDMETHODIMP SetTimeFormat(const GUID *pFormat) override;
    STDMETHODIMP GetDuration(LONGLONG *pDuration) override;
    STDMETHODIMP GetStopPosition(LONGLONG *pStop) override;
    STDMETHODIMP GetCurrentPosition(LONGLONG *pCurrent) override;
    STDMETHODIMP ConvertTimeFormat(LONGLONG *pTarget, const GUID *pTargetFormat, LONGLONG Source,
                                   const GUID *pSourceFormat) override;
    STDMETHODIMP SetPositions(LONGLONG *pCurrent, DWORD dwCurrentFlags, LONGLONG *pStop,
                              DWORD dwStopFlags) override;
    STDMETHODIMP GetPositions(LONGLONG *pCurrent, LONGLONG *pStop) override;
    STDMETHODIMP GetAvailable(LONGLONG *pEarliest, LONGLONG *pLatest) override;
    STDMETHODIMP SetRate(double dRate) override;
    STDMETHODIMP GetRate(double *pdRate) override;
    STDMETHODIMP GetPreroll(LONGLONG *pllPreroll) override;

private:
    // Media time (100 ns units) of a frame position.
    REFERENCE_TIME FrameTime(int64_t nFrame) const;
    void StreamLoop();
    // Fills and delivers one sample; S_FALSE at the end of the input.
    HRESULT DeliverOneSample();
    void FailStream(HRESULT hr);

    CSoundFileReader *m_pReader;
    std::thread m_streamThread;
    std::atomic<bool> m_bStopStreaming{false};
    std::atomic<int64_t> m_nFramesDelivered{0};
    std::atomic<HRESULT> m_hrStream{S_OK};
};
