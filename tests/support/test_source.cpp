/*
 * Feeds a byte stream to a connected input pin as media samples, on a thread of its own. The pin
 * takes its format block and its smallest buffer size from the filter while it connects, so
 * SetStream has to come before the connection and StartDelivery after it. DeliverAll cuts the
 * stream into samples, and DeliverOne copies each one into a buffer of the pin's allocator. Both
 * record into m_result without a lock, so the result is read through WaitDelivered, whose join
 * puts the thread's writes before the read.
 */
#include "tests/support/test_source.h"

#include <qds/errors.h>
#include <qds/uuids.h>

#include <algorithm>
#include <cstring>

namespace {

QRT_DEFINE_GUID(CLSID_QuarnelTestSource, 0x6B0E2D51, 0x93A4, 0x4C1E, 0x9D, 0x0B, 0x52, 0x7E, 0x11, 0xC4, 0xA8, 0x3F);

} // namespace

// The derived fields follow from the three given ones: 44100 Hz, 2 channels and 16 bits give a
// block align of 4 and 176400 bytes a second. cbSize keeps the zero from the initialiser, as no
// extra bytes follow.
std::vector<BYTE> MakeWaveFormatBlock(const PcmFormat &format)
{
    WAVEFORMATEX wfx{};
    wfx.wFormatTag = 1;
    wfx.nChannels = format.nChannels;
    wfx.nSamplesPerSec = format.nRate;
    wfx.nBlockAlign = static_cast<WORD>(format.nChannels * format.nBits / 8);
    wfx.nAvgBytesPerSec = format.nRate * wfx.nBlockAlign;
    wfx.wBitsPerSample = format.nBits;
    std::vector<BYTE> block(sizeof(wfx));
    std::memcpy(block.data(), &wfx, sizeof(wfx));
    return block;
}

CTestSourcePin::CTestSourcePin(CTestSource *pSource, CCritSec *pLock, HRESULT *phr)
    : CBaseOutputPin(nullptr, pSource, pLock, phr, u"Output"), m_pSource(pSource)
{}

HRESULT CTestSourcePin::CheckMediaType(const CMediaType *pmt)
{
    const std::vector<BYTE> &block = m_pSource->FormatBlock();
    // The block is compared byte for byte. An empty block matches an empty format by its size
    // alone, so memcmp is not handed its pointers.
    const bool bSame = pmt != nullptr && pmt->cbFormat == block.size() &&
                       (block.empty() || std::memcmp(pmt->pbFormat, block.data(), block.size()) == 0);
    return bSame ? S_OK : E_FAIL;
}

HRESULT CTestSourcePin::GetMediaType(int iPosition, CMediaType *pMediaType)
{
    if (iPosition < 0) {
        return E_INVALIDARG;
    }
    if (iPosition > 0) {
        return VFW_S_NO_MORE_ITEMS;
    }
    const std::vector<BYTE> &block = m_pSource->FormatBlock();
    pMediaType->SetType(&MEDIATYPE_Audio);
    pMediaType->SetSubtype(&MEDIASUBTYPE_PCM);
    pMediaType->SetFormatType(&FORMAT_WaveFormatEx);
    // The block goes in as raw bytes, so a test can offer one that is no valid WAVEFORMATEX.
    if (!pMediaType->SetFormat(block.data(), static_cast<ULONG>(block.size()))) {
        return E_OUTOFMEMORY;
    }
    return S_OK;
}

HRESULT CTestSourcePin::DecideBufferSize(IMemAllocator *pAlloc, ALLOCATOR_PROPERTIES *pRequest)
{
    // The request is raised where needed and not lowered: 2 buffers of 512 bytes with a largest
    // sample of 4096 become 4 buffers of 4096.
    ALLOCATOR_PROPERTIES wanted = *pRequest;
    wanted.cBuffers = std::max<LONG>(wanted.cBuffers, 4);
    wanted.cbBuffer = std::max<LONG>(wanted.cbBuffer, static_cast<LONG>(m_pSource->LargestSample()));
    wanted.cbAlign = std::max<LONG>(wanted.cbAlign, 1);
    ALLOCATOR_PROPERTIES actual{};
    const HRESULT hr = pAlloc->SetProperties(&wanted, &actual);
    if (FAILED(hr)) {
        return hr;
    }
    // An allocator may grant less than was asked for, and DeliverOne relies on the largest sample
    // fitting into one buffer.
    return actual.cbBuffer >= wanted.cbBuffer ? S_OK : E_FAIL;
}

CTestSource *CTestSource::Create(const std::vector<BYTE> &formatBlock)
{
    auto *pSource = new CTestSource(formatBlock);
    // This is the reference the caller gets and later gives up with Release.
    pSource->NonDelegatingAddRef();
    return pSource;
}

CTestSource::CTestSource(const std::vector<BYTE> &formatBlock)
    : CBaseFilter(nullptr, nullptr, &m_csFilter, CLSID_QuarnelTestSource), m_pin(this, &m_csFilter, &m_hrPin),
      m_formatBlock(formatBlock)
{}

CTestSource::~CTestSource()
{
    // Destroying a std::thread that is still joinable ends the process, so a test that skipped
    // WaitDelivered is joined here.
    if (m_thread.joinable()) {
        m_thread.join();
    }
}

CBasePin *CTestSource::GetPin(int n) { return n == 0 ? &m_pin : nullptr; }

void CTestSource::SetStream(std::vector<BYTE> stream, std::vector<UINT> sampleSizes)
{
    m_stream = std::move(stream);
    m_sampleSizes = std::move(sampleSizes);
}

UINT CTestSource::LargestSample() const
{
    const auto it = std::max_element(m_sampleSizes.begin(), m_sampleSizes.end());
    // An empty list, or one of zeros, gives 1, so that DecideBufferSize does not ask for buffers
    // of zero bytes.
    return it != m_sampleSizes.end() && *it > 0 ? *it : 1;
}

void CTestSource::StartDelivery()
{
    // Reset before the thread starts, as the thread writes to it. An earlier delivery must have
    // been joined through WaitDelivered, since assigning to a joinable std::thread ends the
    // process.
    m_result = DeliveryResult{};
    m_thread = std::thread([this] { DeliverAll(); });
}

DeliveryResult CTestSource::WaitDelivered()
{
    if (m_thread.joinable()) {
        m_thread.join();
    }
    return m_result;
}

void CTestSource::DeliverAll()
{
    CoInitialize(nullptr);
    // Without a positive size the position would not move and the loop would not end; an empty
    // list would also make the modulo divide by zero.
    const bool bAdvances = std::any_of(m_sampleSizes.begin(), m_sampleSizes.end(), [](UINT cb) { return cb > 0; });
    size_t cbPos = 0;
    for (size_t i = 0; cbPos < m_stream.size() && bAdvances; ++i) {
        // A stream of 10 bytes with the sizes 4 and 0 goes out as samples of 4, 0, 4, 0 and 2
        // bytes.
        const size_t cbWanted = m_sampleSizes[i % m_sampleSizes.size()];
        const auto cbSample = static_cast<UINT>(std::min(cbWanted, m_stream.size() - cbPos));
        const HRESULT hr = DeliverOne(m_stream.data() + cbPos, cbSample);
        // A missing buffer ends the delivery, while a failed Deliver is just recorded and the next
        // sample follows. End of stream is sent in both cases.
        if (FAILED(m_result.hrBuffer)) {
            break;
        }
        m_result.receiveResults.push_back(hr);
        cbPos += cbSample;
    }
    m_result.hrEndOfStream = m_pin.DeliverEndOfStream();
    CoUninitialize();
}

HRESULT CTestSource::DeliverOne(const BYTE *pbData, UINT cbData)
{
    IMediaSample *pSample = nullptr;
    m_result.hrBuffer = m_pin.GetDeliveryBuffer(&pSample, nullptr, nullptr, 0);
    if (FAILED(m_result.hrBuffer)) {
        return m_result.hrBuffer;
    }
    BYTE *pbBuffer = nullptr;
    pSample->GetPointer(&pbBuffer);
    if (cbData > 0) {
        std::memcpy(pbBuffer, pbData, cbData);
    }
    pSample->SetActualDataLength(static_cast<LONG>(cbData));
    const HRESULT hr = m_pin.Deliver(pSample);
    // Drops this filter's reference, so that the buffer can return to the allocator for a later
    // sample.
    pSample->Release();
    return hr;
}
