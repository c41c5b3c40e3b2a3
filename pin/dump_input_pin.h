// CDumpInputPin: the converter's single input pin "Input". It holds every
// conversion setting (the writers' part of them in its CWriterContext base),
// the description of the connected PCM input, the sample-rate converter and
// the active writer, and feeds the converted bytes to the writer. The control
// interface uses its members directly, so they are public.
#pragma once

#include <qbase/rendered_input_pin.h>

#include "pin/aligned_buffer.h"
#include "resample/fsconv_wrap.h"
#include "writers/writer_context.h"

class CDump;
class CEncoderBase;

class CDumpInputPin : public CRenderedInputPin, public CWriterContext {
public:
    CDumpInputPin(CDump *pDump, LPUNKNOWN pUnk, CBaseFilter *pFilter, CCritSec *pLock, CCritSec *pReceiveLock,
                  HRESULT *phr);
    ~CDumpInputPin() override;

    CDumpInputPin(const CDumpInputPin &) = delete;
    CDumpInputPin &operator=(const CDumpInputPin &) = delete;

    // Connection (called by the base classes under the filter lock).
    HRESULT CheckMediaType(const CMediaType *pmt) override;
    HRESULT SetMediaType(const CMediaType *pmt) override;
    HRESULT BreakConnect() override;
    HRESULT CompleteConnect(IPin *pReceivePin) override;

    // Streaming (called on the upstream streaming thread).
    STDMETHODIMP EndOfStream() override;
    STDMETHODIMP NewSegment(REFERENCE_TIME tStart, REFERENCE_TIME tStop, double dRate) override;
    STDMETHODIMP Receive(IMediaSample *pSample) override;
    STDMETHODIMP ReceiveCanBlock() override;

    // Settings (called by the control interface).
    static BOOL IsSupportedSampleRate(UINT nRate);
    BOOL IsSupportedChannelCount(UINT nChannels) const;
    HRESULT SetOutputFormat(WORD wFormatCode, WORD wCodecCode);
    HRESULT SetGain(BOOL bEnable, double dGainDb);
    HRESULT PutTagValue(LONG lValue);
    HRESULT SetTagProperties(IUnknown *pObject);
    HRESULT SetEncoderFactory(IUnknown *pObject);

    // The sample path.
    HRESULT FeedBlocks(BYTE *pbData, UINT cbData);
    HRESULT FeedResampled(const BYTE *pbData, UINT cbData);
    HRESULT FlushResampler();
    HRESULT MonoToStereo(BYTE **ppData, int *pcbData);
    HRESULT StereoToMono(BYTE **ppData, int *pcbData);
    static HRESULT ApplyGain(BYTE *pbData, UINT cbData, double dGainDb, int nBitsPerSample);

    // Routines of the start of writing.
    HRESULT ValidateOutputFormat();
    HRESULT CreateWriter();
    HRESULT ConfigureResampler();

    // Pin state beside the settings of CWriterContext. Each group says who
    // writes it, who reads it, on which thread and under which lock.

    // Outer object and receive lock: set by the constructor, read by everyone.
    CDump *m_pDump;
    CCritSec *m_pReceiveLock;

    // Gain: written by the control interface without a lock; read on the
    // streaming thread.
    BYTE m_bGainEnabled;
    double m_dGainDb;

    // Set by SetMediaType under the filter lock when the connected format
    // fails a check; never cleared.
    BOOL m_bInputRejected;

    // The writer: created and started by CompleteConnect under the filter
    // lock, fed on the streaming thread under the receive lock and destroyed
    // by EndWriting under the receive lock.
    CEncoderBase *m_pWriter;
    BOOL m_bWritingStarted;

    // Resampler and carry: configured by SetMediaType under the filter lock;
    // used only on the streaming thread under the receive lock. m_pCarry points
    // into m_CarryBuffer while bytes are carried, and is null otherwise.
    CFsconvWrap m_Resampler;
    UINT m_cbResampleChunk;
    UINT m_cbCarry;
    BYTE *m_pCarry;
    CAlignedBuffer m_CarryBuffer;

    // The sample path's working copy (channel conversion, or the bytes the gain
    // changes): streaming thread only, under the receive lock.
    CAlignedBuffer m_WorkBuffer;

private:
    HRESULT FindInFactoryList(DWORD dwFormat, BOOL *pbListed);
    BOOL IsChannelPairSupported() const;
    enum class EChannelStep { None, MonoToStereo, StereoToMono };
    EChannelStep ChannelStep() const;
    // Bytes that the step makes of cbIn input bytes (whole frames only).
    size_t ChannelStepBytes(EChannelStep step, size_t cbIn) const;
    void RunChannelStep(EChannelStep step, const BYTE *pbIn, size_t cbIn, BYTE *pbOut) const;
    // MonoToStereo and StereoToMono: the step into a new array that replaces *ppData.
    HRESULT ReplaceWithChannelStep(EChannelStep step, BYTE **ppData, int *pcbData) const;
    // The delivered bytes through the channel step, the resampler or the gain
    // into the writer, copied only where a step must write.
    HRESULT DeliverSample(const BYTE *pbSample, UINT cbSample);
    // FeedBlocks without the gain step: the bytes go to the writer unchanged.
    HRESULT FeedUnchanged(const BYTE *pbData, UINT cbData);
    HRESULT ConvertAndFeed(const BYTE *pbData, UINT cbData);
    // Feeds a converter result (when a writer exists) and frees it.
    HRESULT FeedConverted(BYTE *pbResult, UINT cbResult, HRESULT hrConvert);
    void KeepCarry(const BYTE *pbRest, UINT cbRest);
};
