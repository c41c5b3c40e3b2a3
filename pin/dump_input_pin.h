// CDumpInputPin: the converter's single input pin "Input". It holds every
// conversion setting, the description of the connected PCM input, the block
// buffer through which the writer consumes the stream, the sample-rate
// converter and the active writer. The control interface and the writers use
// its members directly, so they are public.
#pragma once

#include <qbase/rendered_input_pin.h>
#include <quarnel/components.h>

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

    CDump *m_pDump;
    CCritSec *m_pReceiveLock;
    WORD m_wFormatCode;
    WORD m_wCodecCode;
    UINT m_nCodecIndex;
    UINT m_cbBlock;
    BYTE *m_pBlock;
    UINT m_cbPending;
    BOOL m_bBlockPartial;
    UINT m_nOutSampleRate;
    UINT m_nOutChannels;
    BYTE m_bGainEnabled;
    double m_dGainDb;
    WORD m_wInChannels;
    WORD m_wBitsPerSample;
    UINT m_nInSampleRate;
    UINT m_nBytesPerSample;
    BOOL m_bMonoInput;
    BOOL m_bInputRejected;
    CEncoderBase *m_pWriter;
    BOOL m_bWritingStarted;
    BYTE m_bWriterStatus;
    UINT m_nSamplesWritten;
    ULONGLONG m_llSamplesWritten;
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
    CFsconvWrap m_Resampler;
    UINT m_cbResampleChunk;
    UINT m_cbCarry;
    BYTE *m_pCarry;

private:
    HRESULT FindInFactoryList(DWORD dwFormat, BOOL *pbListed);
    BOOL IsChannelPairSupported() const;
    HRESULT ConvertChannels(BYTE **ppData, int *pcbData);
    HRESULT FeedWholeBlocks(const BYTE *pbData, UINT cbData);
    HRESULT ConvertAndFeed(const BYTE *pbData, UINT cbData);
    // Feeds a converter result (when a writer exists) and frees it.
    HRESULT FeedConverted(BYTE *pbResult, UINT cbResult, HRESULT hrConvert);
    HRESULT KeepCarry(const BYTE *pbRest, UINT cbRest);
};
