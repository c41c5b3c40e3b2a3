// CDumpInputPin: the converter's single input pin "Input". It holds every
// conversion setting, the description of the connected PCM input, the block
// buffer through which the writer consumes the stream, the sample-rate
// converter and the active writer. The control interface and the writers use
// its members directly, so they are public.
#pragma once

#include <qbase/rendered_input_pin.h>
#include <quarnel/components.h>

#include <atomic>

#include "pin/aligned_buffer.h"
#include "resample/fsconv_wrap.h"

class CDump;
class CEncoderBase;

class CDumpInputPin : public CRenderedInputPin {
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

    // Settings (called by the control interface and the writers).
    static BOOL IsSupportedSampleRate(UINT nRate);
    BOOL IsSupportedChannelCount(UINT nChannels) const;
    HRESULT SetOutputFormat(WORD wFormatCode, WORD wCodecCode);
    HRESULT SetGain(BOOL bEnable, double dGainDb);
    HRESULT PutTagValue(LONG lValue);
    HRESULT SetTagProperties(IUnknown *pObject);
    HRESULT SetEncoderFactory(IUnknown *pObject);
    UINT GetFinishMode() const;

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

    // Bit-rate level (0 to 7) used when the host never set one and the input
    // is not mono: the middle of the range. A mono connection uses level 2.
    static constexpr UINT kDefaultBitRateLevel = 4;

    // Shared state. The control interface, the base classes and the writers
    // use these members directly; each group says who writes it, who reads it,
    // on which thread and under which lock.

    // Outer object and receive lock: set by the constructor, read by everyone.
    CDump *m_pDump;
    CCritSec *m_pReceiveLock;

    // Output settings: written by the control interface on the host's thread
    // without a lock (the format only before writing starts); read at
    // connection under the filter lock and by the writers.
    WORD m_wFormatCode;
    WORD m_wCodecCode;
    UINT m_nCodecIndex;
    UINT m_cbBlock;

    // Block buffer: m_cbBlock bytes allocated by the pin; filled by FeedBlocks
    // and the writer base on the streaming thread under the receive lock, and
    // emptied by FinishWriting on the thread that calls EndWriting.
    BYTE *m_pBlock;
    UINT m_cbPending;
    BOOL m_bBlockPartial;

    // Rate, channels and gain: written by the control interface without a
    // lock; read at connection and on the streaming thread.
    UINT m_nOutSampleRate;
    UINT m_nOutChannels;
    BYTE m_bGainEnabled;
    double m_dGainDb;

    // Input description: written by SetMediaType under the filter lock; read
    // on the streaming thread, by the writers and by the control interface.
    WORD m_wInChannels;
    WORD m_wBitsPerSample;
    UINT m_nInSampleRate;
    UINT m_nBytesPerSample;
    BOOL m_bMonoInput;
    BOOL m_bInputRejected;

    // Writer and progress: the writer is created and started by CompleteConnect
    // under the filter lock and destroyed by EndWriting under the receive lock.
    // The status and the counters are advanced by the writer on the streaming
    // thread and polled by the host from its own thread: both sides use the
    // relaxed atomic accessors of pin/polled_value.h.
    CEncoderBase *m_pWriter;
    BOOL m_bWritingStarted;
    alignas(std::atomic_ref<BYTE>::required_alignment) BYTE m_bWriterStatus;
    alignas(std::atomic_ref<UINT>::required_alignment) UINT m_nSamplesWritten;
    alignas(std::atomic_ref<ULONGLONG>::required_alignment) ULONGLONG m_llSamplesWritten;
    // Bytes of a sample whose rest is not written yet; streaming thread only.
    UINT m_cbPartialSample;

    // Writer inputs: written by the control interface without a lock before
    // writing starts; read by the writers (the file identifier is written back
    // by the component writers when a component generates it).
    BSTR m_bstrFileName;
    char m_szFileId[2 * QCOMP_FILE_ID_BYTES + 1];
    BOOL m_bFileIdGiven;
    LONG m_lTagValue;
    ITagProperties *m_pTagProperties;
    IEncoderFactory *m_pEncoderFactory;
    ITamoEncoder *m_pHostTamoEncoder;
    IVexaWriterEx *m_pHostVexaWriter;
    UINT m_nBitRate;
    UINT m_nBitRateLevel;
    LONG m_lCodecVariant;
    UINT m_nFinishMode;
    DWORD m_dwStreamParam;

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
    // FeedBlocks without the gain step: the bytes are not changed.
    HRESULT FeedUnchanged(const BYTE *pbData, UINT cbData);
    HRESULT FeedWholeBlocks(const BYTE *pbData, UINT cbData);
    HRESULT ConvertAndFeed(const BYTE *pbData, UINT cbData);
    // Feeds a converter result (when a writer exists) and frees it.
    HRESULT FeedConverted(BYTE *pbResult, UINT cbResult, HRESULT hrConvert);
    void KeepCarry(const BYTE *pbRest, UINT cbRest);
};
