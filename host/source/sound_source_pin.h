// The source's output pin: offers one PCM type (the delivered rate, channel
// count and width), answers IMediaSeeking with the duration and the position
// reached, and ends the stream. Two threads stream: the reading thread fills
// the allocator's media samples straight from the processing stage and queues
// them; the delivery thread hands them to the converter. Reading and decoding
// thus overlap the converter's work, bounded by the allocator's buffers.
#pragma once

#include <qbase/base_output_pin.h>

#include <atomic>
#include <thread>

#include "host/io/failure_cause.h"
#include "host/process/pcm_pipeline.h"
#include "host/source/sample_queue.h"

class CSoundSourcePin final : public CBaseOutputPin, public IMediaSeeking {
public:
    CSoundSourcePin(CBaseFilter *pFilter, CCritSec *pLock, CPcmPipeline *pStream, HRESULT *phr);
    ~CSoundSourcePin() override;

    DECLARE_IUNKNOWN
    STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void **ppv) override;

    HRESULT CheckMediaType(const CMediaType *pmt) override;
    HRESULT GetMediaType(int iPosition, CMediaType *pMediaType) override;
    HRESULT DecideBufferSize(IMemAllocator *pAlloc, ALLOCATOR_PROPERTIES *pRequest) override;

    // Start and stop the streaming threads with the filter's state.
    HRESULT Active() override;
    HRESULT Inactive() override;

    // The first failure of reading or delivery, S_OK when there was none.
    HRESULT StreamError() const { return m_hrStream.load(); }
    // What the delivery thread's last error and errno said when the converter
    // refused a sample; read once the pin is inactive.
    const CFailureCause &DeliveryFailureCause() const { return m_deliveryCause; }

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
    STDMETHODIMP SetPositions(LONGLONG *pCurrent, DWORD dwCurrentFlags, LONGLONG *pStop, DWORD dwStopFlags) override;
    STDMETHODIMP GetPositions(LONGLONG *pCurrent, LONGLONG *pStop) override;
    STDMETHODIMP GetAvailable(LONGLONG *pEarliest, LONGLONG *pLatest) override;
    STDMETHODIMP SetRate(double dRate) override;
    STDMETHODIMP GetRate(double *pdRate) override;
    STDMETHODIMP GetPreroll(LONGLONG *pllPreroll) override;

private:
    // Media time (100 ns units) of a frame position.
    REFERENCE_TIME FrameTime(int64_t nFrame) const;
    void ReadLoop();
    // Fills one sample and queues it; S_FALSE after queueing the end of the input.
    HRESULT ReadOneSample();
    void DeliverLoop();
    // Releases what the reading thread still queues, up to its end entry.
    void DrainQueue();
    void FailStream(HRESULT hr);

    CPcmPipeline *m_pStream;
    CSampleQueue m_queue;
    std::thread m_readThread;
    std::thread m_deliverThread;
    int64_t m_nFramesRead = 0; // the reading thread's own
    std::atomic<bool> m_bStopStreaming{false};
    std::atomic<bool> m_bDeliveryEnded{false}; // the delivery thread stopped before the end
    std::atomic<int64_t> m_nFramesDelivered{0};
    std::atomic<HRESULT> m_hrStream{S_OK};
    CFailureCause m_deliveryCause; // the delivery thread's, until it is joined
};
