// CDumpInputPin: construction, settings and the start of writing.
#include "pin/dump_input_pin.h"

#include <quarnel/quarnelconv.h>

#include <cstring>

#include "writers/encoder_base.h"
#include "writers/output_formats.h"
#include "writers/writer_factory.h"

namespace {

constexpr UINT kMinFormatBlock = 16; // nChannels, nSamplesPerSec and wBitsPerSample lie in the first 16 bytes
constexpr UINT kMonoBitRateLevel = 2;

// The WAVEFORMATEX of a media type (a shorter block is zero-filled), or FALSE when
// the format block is missing or too short to hold the fields that are checked.
BOOL ReadWaveFormat(const CMediaType *pmt, WAVEFORMATEX *pwfx)
{
    if (pmt->pbFormat == nullptr || pmt->cbFormat < kMinFormatBlock) {
        return FALSE;
    }
    std::memset(pwfx, 0, sizeof(*pwfx));
    // A 16-byte block ends before cbSize and leaves it 0; a longer one, such as
    // WAVEFORMATEXTENSIBLE, is cut to the size of *pwfx so that the copy cannot overrun it.
    std::memcpy(pwfx, pmt->pbFormat, pmt->cbFormat < sizeof(*pwfx) ? pmt->cbFormat : sizeof(*pwfx));
    return TRUE;
}

// The channel step would treat any other width as 2-byte samples, and ApplyGain would refuse it.
BOOL IsSupportedWidth(WORD wBitsPerSample) { return wBitsPerSample == 16 || wBitsPerSample == 24; }

} // namespace

CDumpInputPin::CDumpInputPin(CDump *pDump, LPUNKNOWN, CBaseFilter *pFilter, CCritSec *pLock, CCritSec *pReceiveLock,
                             HRESULT *phr)
    : CRenderedInputPin(nullptr, pFilter, pLock, phr, u"Input"), m_pDump(pDump), m_pReceiveLock(pReceiveLock),
      m_bGainEnabled(0), m_dGainDb(0.0), m_bInputRejected(FALSE), m_pWriter(nullptr), m_bWritingStarted(FALSE),
      m_cbResampleChunk(0), m_cbCarry(0), m_pCarry(nullptr)
{}

// The writer goes before the host objects and the path that the
// CWriterContext base releases after this body.
CDumpInputPin::~CDumpInputPin() { delete m_pWriter; }

HRESULT CDumpInputPin::CheckMediaType(const CMediaType *pmt)
{
    if (pmt == nullptr) {
        return E_POINTER;
    }
    WAVEFORMATEX wfx;
    if (!ReadWaveFormat(pmt, &wfx)) {
        return E_FAIL;
    }
    // The channel test goes by m_nCodecIndex, so the same type can pass or fail depending on the
    // codec set earlier.
    const BOOL bAccepted = IsSupportedChannelCount(wfx.nChannels) && IsSupportedWidth(wfx.wBitsPerSample) &&
                           IsSupportedSampleRate(wfx.nSamplesPerSec);
    return bAccepted ? S_OK : E_FAIL;
}

// Stores the input description that the sample path reads, repeating the tests of CheckMediaType.
// A failed test is only noted in m_bInputRejected while the base class's success code is returned;
// CompleteConnect then refuses the connection.
HRESULT CDumpInputPin::SetMediaType(const CMediaType *pmt)
{
    if (pmt == nullptr) {
        return E_POINTER;
    }
    const HRESULT hr = CRenderedInputPin::SetMediaType(pmt);
    if (FAILED(hr)) {
        return hr;
    }
    WAVEFORMATEX wfx;
    if (!ReadWaveFormat(pmt, &wfx)) {
        m_bInputRejected = TRUE;
        return hr;
    }
    m_wInChannels = wfx.nChannels;
    m_nInSampleRate = wfx.nSamplesPerSec;
    m_wBitsPerSample = wfx.wBitsPerSample;
    m_bMonoInput = FALSE;
    if (!IsSupportedChannelCount(m_wInChannels)) {
        m_bInputRejected = TRUE;
        return hr;
    }
    if (m_wInChannels == 1) {
        m_bMonoInput = TRUE;
    }
    if (!IsSupportedWidth(m_wBitsPerSample)) {
        m_bInputRejected = TRUE;
        return hr;
    }
    m_nBytesPerSample = m_wBitsPerSample / 8u;
    if (!IsSupportedSampleRate(m_nInSampleRate)) {
        m_bInputRejected = TRUE;
        return hr;
    }
    // DeliverSample and EndOfStream make this same comparison, so with equal rates the resampler
    // is bypassed and can stay unconfigured.
    if (m_nInSampleRate == m_nOutSampleRate) {
        return hr;
    }
    return ConfigureResampler();
}

HRESULT CDumpInputPin::BreakConnect() { return CRenderedInputPin::BreakConnect(); }

// Refuses what SetMediaType rejected and what the sample path or the output format cannot take,
// then creates and starts the writer. m_bWritingStarted becomes TRUE only after StartWriting
// succeeds.
HRESULT CDumpInputPin::CompleteConnect(IPin *)
{
    if (m_pDump == nullptr) {
        return E_UNEXPECTED;
    }
    if (m_bInputRejected || !IsChannelPairSupported()) {
        return E_FAIL;
    }
    if (FAILED(ValidateOutputFormat())) {
        return E_FAIL;
    }
    // Has to precede CreateWriter, which hands this pin with its settings to the writer's
    // creation; mono input overrides whatever level was set before.
    if (m_bMonoInput) {
        m_nBitRateLevel = kMonoBitRateLevel;
    }
    HRESULT hr = CreateWriter();
    if (FAILED(hr)) {
        return hr;
    }
    hr = m_pWriter->StartWriting(this);
    if (FAILED(hr)) {
        return hr;
    }
    ResetSamplesWritten();
    m_bWritingStarted = TRUE;
    return hr;
}

STDMETHODIMP CDumpInputPin::ReceiveCanBlock() { return S_FALSE; }

BOOL CDumpInputPin::IsSupportedSampleRate(UINT nRate) { return IsSupportedRate(nRate); }

BOOL CDumpInputPin::IsSupportedChannelCount(UINT nChannels) const
{
    return AllowsChannelCount(m_nCodecIndex, nChannels);
}

// The channel conversions of the sample path: mono to stereo, any multi-channel
// input to mono, or no change. Other pairs would hand the writer frames of the
// wrong size.
BOOL CDumpInputPin::IsChannelPairSupported() const
{
    // RunChannelStep can only double a mono sample or keep the first channel of a frame, so 6 to 1
    // passes and 6 to 2 is refused.
    return m_wInChannels == m_nOutChannels || (m_wInChannels == 1 && m_nOutChannels == 2) ||
           (m_wInChannels >= 2 && m_nOutChannels == 1);
}

// The codec code selects the block size; each writer's own block buffer takes
// it when the writer starts.
HRESULT CDumpInputPin::SetOutputFormat(WORD wFormatCode, WORD wCodecCode)
{
    HRESULT hr = S_OK;
    // A codec found in the table is taken without testing it against wFormatCode;
    // ValidateOutputFormat tests the pair at connection. Other codes need an encoder factory that
    // lists the pair, and a refusal leaves the previous codec settings untouched.
    const CodecEntry *pEntry = FindCodecEntry(wCodecCode);
    if (pEntry != nullptr) {
        m_nCodecIndex = pEntry->nCodecIndex;
        m_cbCodecBlock = pEntry->cbBlock;
    } else {
        if (m_pEncoderFactory == nullptr) {
            return E_INVALIDARG;
        }
        BOOL bListed = FALSE;
        hr = FindInFactoryList(MakeOutputFormatValue(wFormatCode, wCodecCode), &bListed);
        if (FAILED(hr)) {
            return hr;
        }
        if (!bListed) {
            return E_INVALIDARG;
        }
        m_cbCodecBlock = kDefaultBlockSize;
    }
    m_wCodecCode = wCodecCode;
    return hr;
}

HRESULT CDumpInputPin::SetGain(BOOL bEnable, double dGainDb)
{
    // The format code held at the time of the call decides, and where it has no gain even
    // switching the gain off is refused.
    if (!FindOutputFormat(m_wFormatCode).bGain) {
        return QCONV_E_GAIN_NOT_SUPPORTED;
    }
    m_bGainEnabled = bEnable ? 1 : 0;
    // Kept in decibels; ApplyGain turns it into a factor, e.g. 6.0 dB into 10^(6/20), about 1.995.
    m_dGainDb = bEnable ? dGainDb : 0.0;
    return S_OK;
}

HRESULT CDumpInputPin::PutTagValue(LONG lValue)
{
    m_lTagValue = lValue;
    return S_OK;
}

HRESULT CDumpInputPin::SetTagProperties(IUnknown *pObject)
{
    if (pObject == nullptr) {
        return E_POINTER;
    }
    ReleaseAndClear(&m_pTagProperties);
    return pObject->QueryInterface(IID_ITagProperties, reinterpret_cast<void **>(&m_pTagProperties));
}

HRESULT CDumpInputPin::SetEncoderFactory(IUnknown *pObject)
{
    if (pObject == nullptr) {
        ReleaseAndClear(&m_pEncoderFactory);
        return S_OK;
    }
    IEncoderFactory *pFactory = nullptr;
    // Asked into a local first, so an object without the interface leaves the current factory in
    // place. The local reference also keeps the object alive if it is the very one released below.
    const HRESULT hr = pObject->QueryInterface(IID_IEncoderFactory, reinterpret_cast<void **>(&pFactory));
    if (FAILED(hr)) {
        return hr;
    }
    ReleaseAndClear(&m_pEncoderFactory);
    const HRESULT hrSecond =
        pFactory->QueryInterface(IID_IEncoderFactory, reinterpret_cast<void **>(&m_pEncoderFactory));
    pFactory->Release();
    return hrSecond;
}

HRESULT CDumpInputPin::ValidateOutputFormat()
{
    // A format with codec codes of its own decides by them alone; an empty set leaves the decision
    // to the factory's list, and without a factory the format is refused.
    const CCodecCodes &accepted = FindOutputFormat(m_wFormatCode).codecCodes;
    if (!accepted.IsEmpty()) {
        return accepted.Contains(m_wCodecCode) ? S_OK : E_FAIL;
    }
    if (m_pEncoderFactory == nullptr) {
        return E_FAIL;
    }
    BOOL bListed = FALSE;
    const HRESULT hr = FindInFactoryList(MakeOutputFormatValue(m_wFormatCode, m_wCodecCode), &bListed);
    if (FAILED(hr)) {
        return hr;
    }
    return bListed ? S_OK : E_FAIL;
}

// Needs a non-null m_pEncoderFactory, which both callers test first. The returned array is freed
// here on success and failure alike; CoTaskMemFree accepts null.
HRESULT CDumpInputPin::FindInFactoryList(DWORD dwFormat, BOOL *pbListed)
{
    *pbListed = FALSE;
    DWORD cFormats = 0;
    DWORD *pFormats = nullptr;
    const HRESULT hr = m_pEncoderFactory->GetSupportedFormats(&cFormats, &pFormats);
    if (SUCCEEDED(hr) && pFormats != nullptr) {
        for (DWORD i = 0; i < cFormats && !*pbListed; ++i) {
            *pbListed = pFormats[i] == dwFormat;
        }
    }
    CoTaskMemFree(pFormats);
    return hr;
}

HRESULT CDumpInputPin::CreateWriter()
{
    if (m_pWriter != nullptr) {
        return S_OK;
    }
    m_pWriter = CreateWriterForFormat(*this);
    return m_pWriter != nullptr ? S_OK : E_FAIL;
}

HRESULT CDumpInputPin::ConfigureResampler()
{
    // Set up for the output channel count because DeliverSample runs the channel step before
    // resampling. m_cbResampleChunk receives the chunk size by which FeedResampled cuts its input.
    const HRESULT hr = m_Resampler.Initialize(static_cast<int>(m_nOutChannels), static_cast<int>(m_nInSampleRate),
                                              m_wBitsPerSample, static_cast<int>(m_nOutSampleRate), &m_cbResampleChunk);
    if (SUCCEEDED(hr)) {
        m_cbCarry = 0;
        m_pCarry = nullptr;
    }
    return hr;
}
