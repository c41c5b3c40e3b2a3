/*
 * Builds a CDumpInputPin on a minimal filter and takes its writer through one output. The order is
 * Configure, Start, Feed, Finish and DestroyWriter: Start creates the writer from what Configure
 * stored in the pin. Feed goes through the pin's FeedBlocks, while Finish calls the writer
 * directly. The link between these steps is the pin's m_pWriter.
 */
#include "tests/components/writer_pin.h"

#include <qrt/strings.h>

#include <algorithm>

#include "writers/encoder_base.h"

// The filter the pin belongs to: it only holds the pin.
class CWriterPin::CHolderFilter : public CBaseFilter {
public:
    explicit CHolderFilter(CCritSec *pLock) : CBaseFilter(u"holder", nullptr, pLock, GUID_NULL) {}
    void SetPin(CBasePin *pPin) { m_pHeldPin = pPin; }
    int GetPinCount() override { return 1; }
    CBasePin *GetPin(int n) override { return n == 0 ? m_pHeldPin : nullptr; }

private:
    // Not owned, and null until SetPin, because the pin's constructor already needs the filter.
    // CWriterPin declares the pin after the filter, so the pin is destroyed first.
    CBasePin *m_pHeldPin = nullptr;
};

CWriterPin::CWriterPin() : m_pFilter(std::make_unique<CHolderFilter>(&m_csFilter))
{
    HRESULT hr = S_OK;
    m_pPin = std::make_unique<CDumpInputPin>(nullptr, nullptr, m_pFilter.get(), &m_csFilter, &m_csReceive, &hr);
    m_pFilter->SetPin(m_pPin.get());
    CDumpInputPin &pin = *m_pPin;
    pin.m_wInChannels = 2;
    pin.m_wBitsPerSample = 16;
    pin.m_nBytesPerSample = 2;
    pin.m_nInSampleRate = 44100;
}

CWriterPin::~CWriterPin()
{
    // Deletes the writer while the pin still exists, since the members are destroyed only after
    // this body.
    DestroyWriter();
}

HRESULT CWriterPin::Configure(WORD wFormatCode, WORD wCodecCode, const std::string &path)
{
    CDumpInputPin &pin = *m_pPin;
    pin.m_wFormatCode = wFormatCode;
    // Releases the path of an earlier Configure; SysFreeString ignores null.
    SysFreeString(pin.m_bstrFileName);
    pin.m_bstrFileName = SysAllocString(qrt::ToUtf16(path).c_str());
    return pin.SetOutputFormat(wFormatCode, wCodecCode);
}

HRESULT CWriterPin::Start()
{
    const HRESULT hr = m_pPin->CreateWriter();
    if (FAILED(hr)) {
        return hr;
    }
    return m_pPin->m_pWriter->StartWriting(m_pPin.get());
}

// cbPiece must be above 0, or the loop would not advance. Ten bytes in pieces of 4 are fed as 4, 4
// and 2.
HRESULT CWriterPin::Feed(const std::vector<BYTE> &pcm, size_t cbPiece)
{
    std::vector<BYTE> piece;
    for (size_t at = 0; at < pcm.size(); at += cbPiece) {
        const size_t cb = std::min(cbPiece, pcm.size() - at);
        piece.assign(pcm.begin() + static_cast<std::ptrdiff_t>(at),
                     pcm.begin() + static_cast<std::ptrdiff_t>(at + cb));
        const HRESULT hr = m_pPin->FeedBlocks(piece.data(), static_cast<UINT>(cb));
        if (FAILED(hr)) {
            return hr;
        }
    }
    return S_OK;
}

HRESULT CWriterPin::Finish(BOOL bComplete)
{
    return m_pPin->m_pWriter != nullptr ? m_pPin->m_pWriter->FinishWriting(bComplete) : E_FAIL;
}

void CWriterPin::DestroyWriter()
{
    // Deleting null does nothing, and the reset pointer lets the destructor call this again after
    // a test has done so.
    delete m_pPin->m_pWriter;
    m_pPin->m_pWriter = nullptr;
}
