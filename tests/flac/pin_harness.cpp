/*
 * Builds a CDumpInputPin on a minimal filter and sets by hand the fields that describe the audio,
 * so that a CFormatFLAC can be fed without a connection. Configure comes first, then AttachWriter,
 * Feed and EndWriting. Here the writer is not created by the pin but placed in its m_pWriter,
 * which EndWriting clears again.
 */
#include "tests/flac/pin_harness.h"

#include <qrt/oleauto.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <new>

#include "writers/format_flac.h"

// The filter the pin belongs to: it only holds the pin.
class CPinHarness::CHolderFilter : public CBaseFilter {
public:
    explicit CHolderFilter(CCritSec *pLock) : CBaseFilter(u"holder", nullptr, pLock, GUID_NULL) {}
    void SetPin(CBasePin *pPin) { m_pHeldPin = pPin; }
    int GetPinCount() override { return 1; }
    CBasePin *GetPin(int n) override { return n == 0 ? m_pHeldPin : nullptr; }

private:
    // Not owned, and null until SetPin, because the filter has to exist before the pin.
    CBasePin *m_pHeldPin = nullptr;
};

CPinHarness::CPinHarness() : m_pFilter(std::make_unique<CHolderFilter>(&m_csFilter))
{
    HRESULT hr = S_OK;
    m_pPin = std::make_unique<CDumpInputPin>(nullptr, nullptr, m_pFilter.get(), &m_csFilter, &m_csReceive, &hr);
    EXPECT_EQ(hr, S_OK);
    m_pFilter->SetPin(m_pPin.get());
}

// Defaulted here and not in the header, because unique_ptr needs the complete CHolderFilter to
// delete it.
CPinHarness::~CPinHarness() = default;

void CPinHarness::Configure(unsigned nChannels, unsigned nBits, unsigned nRate, const std::string &path)
{
    CDumpInputPin &pin = *m_pPin;
    pin.m_wFormatCode = 0x100C;
    // On failure ASSERT_EQ returns from Configure, so the fields below keep their old values.
    ASSERT_EQ(pin.SetOutputFormat(0x100C, 29), S_OK);
    pin.m_nOutChannels = nChannels;
    pin.m_wInChannels = static_cast<WORD>(nChannels);
    pin.m_wBitsPerSample = static_cast<WORD>(nBits);
    // 16 bits give 2 bytes and 24 bits give 3.
    pin.m_nBytesPerSample = nBits / 8;
    pin.m_nOutSampleRate = nRate;
    pin.m_nInSampleRate = nRate;
    pin.m_bMonoInput = nChannels == 1;
    pin.m_cbPending = 0;
    pin.m_bBlockPartial = FALSE;
    pin.m_bWriterStatus = 0;
    // Each byte becomes one UTF-16 unit, so the path has to be plain ASCII.
    std::u16string wide(path.begin(), path.end());
    SysFreeString(pin.m_bstrFileName);
    pin.m_bstrFileName = SysAllocString(wide.c_str());
}

CFormatFLAC *CPinHarness::AttachWriter()
{
    // A writer left from an earlier run is deleted before its pointer is overwritten.
    delete m_pPin->m_pWriter;
    auto *pWriter = new CFormatFLAC();
    m_pPin->m_pWriter = pWriter;
    return pWriter;
}

// The pieces point into the by-value copy, so the caller's data cannot change. cbPiece must be
// above 0 for the loop to advance.
HRESULT CPinHarness::Feed(std::vector<uint8_t> pcm, size_t cbPiece)
{
    for (size_t at = 0; at < pcm.size(); at += cbPiece) {
        const auto cb = static_cast<UINT>(std::min(cbPiece, pcm.size() - at));
        const HRESULT hr = m_pPin->FeedBlocks(pcm.data() + at, cb);
        if (FAILED(hr)) {
            return hr;
        }
    }
    return S_OK;
}

HRESULT CPinHarness::EndWriting()
{
    // Needs an attached writer, which is destroyed whether or not finishing succeeds.
    const HRESULT hr = m_pPin->m_pWriter->FinishWriting(TRUE);
    delete m_pPin->m_pWriter;
    m_pPin->m_pWriter = nullptr;
    return hr;
}
