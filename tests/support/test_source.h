// CTestSource: a source filter with one output pin that offers one PCM media
// type (a WAVEFORMATEX, or any format block a test gives) and delivers a byte
// stream in samples of chosen sizes from its own thread, then end of stream.
#pragma once

#include <qbase/base_output_pin.h>
#include <qrt/com.h>

#include <thread>
#include <vector>

struct PcmFormat {
    DWORD nRate;
    WORD nChannels;
    WORD nBits;
};

// The 18-byte WAVEFORMATEX of a PCM format, as a format block.
std::vector<BYTE> MakeWaveFormatBlock(const PcmFormat &format);

class CTestSource;

class CTestSourcePin : public CBaseOutputPin {
public:
    CTestSourcePin(CTestSource *pSource, CCritSec *pLock, HRESULT *phr);

    HRESULT CheckMediaType(const CMediaType *pmt) override;
    HRESULT GetMediaType(int iPosition, CMediaType *pMediaType) override;
    HRESULT DecideBufferSize(IMemAllocator *pAlloc, ALLOCATOR_PROPERTIES *pRequest) override;

private:
    CTestSource *m_pSource;
};

// The result recorded for a step that did not run.
inline constexpr HRESULT kNotRun = QRT_HR(0x8000000A);

// What the delivery thread saw: the result of each Deliver and of the end of stream.
struct DeliveryResult {
    std::vector<HRESULT> receiveResults;
    HRESULT hrBuffer = S_OK;
    HRESULT hrEndOfStream = kNotRun;
};

class CTestSource : public CBaseFilter {
public:
    // Created with one reference, which the caller releases.
    static CTestSource *Create(const std::vector<BYTE> &formatBlock);
    static CTestSource *Create(const PcmFormat &format) { return Create(MakeWaveFormatBlock(format)); }

    int GetPinCount() override { return 1; }
    CBasePin *GetPin(int n) override;
    IPin *OutputPin() { return &m_pin; }

    // The stream and the sample sizes, used in turn and repeated until the stream ends.
    void SetStream(std::vector<BYTE> stream, std::vector<UINT> sampleSizes);
    // Starts delivering on the source's own thread (the graph must be running).
    void StartDelivery();
    // Waits for the delivery thread to finish and reports what it saw.
    DeliveryResult WaitDelivered();

    const std::vector<BYTE> &FormatBlock() const { return m_formatBlock; }
    UINT LargestSample() const;

private:
    explicit CTestSource(const std::vector<BYTE> &formatBlock);
    ~CTestSource() override;
    void DeliverAll();
    HRESULT DeliverOne(const BYTE *pbData, UINT cbData);

    CCritSec m_csFilter;
    HRESULT m_hrPin = S_OK;
    CTestSourcePin m_pin;
    std::vector<BYTE> m_formatBlock;
    std::vector<BYTE> m_stream;
    std::vector<UINT> m_sampleSizes;
    std::thread m_thread;
    DeliveryResult m_result;
};
