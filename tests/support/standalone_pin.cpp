/*
 * Drives a real input pin by hand, without a graph. Connect or SetStream describes the input,
 * SetOutput the format and path, StartWriter creates and starts the writer, Feed passes PCM, and
 * EndWriting finishes and destroys the writer. The writer in use is the one the pin's m_pWriter
 * points to, and this class deletes it.
 */
#include "tests/support/standalone_pin.h"

#include <qbase/base_filter.h>
#include <qds/uuids.h>
#include <qrt/strings.h>
#include <quarnel/quarnelconv.h>

#include <gtest/gtest.h>

#include <algorithm>

#include "writers/encoder_base.h"

// The filter the pin belongs to: it only holds the pin. The pin's own
// reference count is the filter's, so the filter keeps one reference of its own.
class CStandalonePin::CHolderFilter : public CBaseFilter {
public:
    explicit CHolderFilter(CCritSec *pLock) : CBaseFilter(u"holder", nullptr, pLock, GUID_NULL) {}
    // The pointer is borrowed: CStandalonePin deletes the pin.
    void SetPin(CBasePin *pPin) { m_pHeldPin = pPin; }
    int GetPinCount() override { return 1; }
    CBasePin *GetPin(int n) override { return n == 0 ? m_pHeldPin : nullptr; }

private:
    CBasePin *m_pHeldPin = nullptr;
};

CStandalonePin::CStandalonePin() : m_pFilter(new CHolderFilter(&m_csFilter)), m_pPin(nullptr)
{
    // Taken before the pin exists, because references to the pin count on the filter and releasing
    // the last of them would otherwise destroy it.
    m_pFilter->NonDelegatingAddRef();
    HRESULT hr = S_OK;
    m_pPin = new CDumpInputPin(nullptr, nullptr, m_pFilter, &m_csFilter, &m_csReceive, &hr);
    EXPECT_EQ(hr, S_OK);
    m_pFilter->SetPin(m_pPin);
}

CStandalonePin::~CStandalonePin()
{
    // The writer is reached through the pin, so it goes first; the pin goes while its filter still
    // exists.
    DestroyWriter();
    delete m_pPin;
    m_pFilter->NonDelegatingRelease();
}

HRESULT CStandalonePin::Connect(const PcmFormat &format)
{
    const std::vector<BYTE> block = MakeWaveFormatBlock(format);
    CMediaType mt(&MEDIATYPE_Audio);
    mt.SetSubtype(&MEDIASUBTYPE_PCM);
    mt.SetFormatType(&FORMAT_WaveFormatEx);
    mt.SetFormat(block.data(), static_cast<ULONG>(block.size()));
    const HRESULT hr = m_pPin->CheckMediaType(&mt);
    return FAILED(hr) ? hr : m_pPin->SetMediaType(&mt);
}

void CStandalonePin::SetStream(unsigned nChannels, unsigned nBits, unsigned nRate)
{
    CDumpInputPin &pin = *m_pPin;
    pin.m_wInChannels = static_cast<WORD>(nChannels);
    pin.m_wBitsPerSample = static_cast<WORD>(nBits);
    // Bytes in one channel's sample: 24 bits give 3.
    pin.m_nBytesPerSample = nBits / 8;
    pin.m_nInSampleRate = nRate;
    pin.m_bMonoInput = nChannels == 1;
    pin.m_nOutChannels = nChannels;
    pin.m_nOutSampleRate = nRate;
    pin.SetWriterStatus(QCONV_STATUS_OK);
}

HRESULT CStandalonePin::SetOutput(WORD wFormatCode, WORD wCodecCode, const std::string &path)
{
    CDumpInputPin &pin = *m_pPin;
    pin.m_wFormatCode = wFormatCode;
    // Frees the path of an earlier call; SysFreeString accepts null.
    SysFreeString(pin.m_bstrFileName);
    pin.m_bstrFileName = SysAllocString(qrt::ToUtf16(path).c_str());
    return pin.SetOutputFormat(wFormatCode, wCodecCode);
}

HRESULT CStandalonePin::StartWriter()
{
    const HRESULT hr = m_pPin->CreateWriter();
    return FAILED(hr) ? hr : m_pPin->m_pWriter->StartWriting(m_pPin);
}

HRESULT CStandalonePin::StartWave(const std::string &path)
{
    const HRESULT hr = SetOutput(0x1002, 1, path);
    return FAILED(hr) ? hr : StartWriter();
}

HRESULT CStandalonePin::Feed(const std::vector<BYTE> &pcm, size_t cbPiece)
{
    std::vector<BYTE> piece;
    // With 10 bytes and a cbPiece of 4, the pieces are 4, 4 and 2 bytes. cbPiece must be above
    // zero for the loop to advance; empty input returns S_OK without feeding.
    for (size_t at = 0; at < pcm.size(); at += cbPiece) {
        const size_t cb = std::min(cbPiece, pcm.size() - at);
        // The buffer is reused, so a piece's bytes last only until the next one.
        piece.assign(pcm.begin() + static_cast<std::ptrdiff_t>(at), pcm.begin() + static_cast<std::ptrdiff_t>(at + cb));
        const HRESULT hr = m_pPin->FeedBlocks(piece.data(), static_cast<UINT>(cb));
        if (FAILED(hr)) {
            return hr;
        }
    }
    return S_OK;
}

HRESULT CStandalonePin::Finish(BOOL bComplete)
{
    return m_pPin->m_pWriter != nullptr ? m_pPin->m_pWriter->FinishWriting(bComplete) : E_FAIL;
}

HRESULT CStandalonePin::EndWriting()
{
    // The result is taken before the writer is deleted.
    const HRESULT hr = Finish(TRUE);
    DestroyWriter();
    return hr;
}

void CStandalonePin::DestroyWriter()
{
    delete m_pPin->m_pWriter;
    // Null makes a repeated call harmless and lets Finish answer E_FAIL.
    m_pPin->m_pWriter = nullptr;
}
