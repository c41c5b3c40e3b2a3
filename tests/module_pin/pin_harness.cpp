/*
 * Drives a real input pin by hand, without a graph, on a filter that reports no pins. Connect
 * checks and records a PCM type, StartWave creates and starts the WAVE writer, and Finish ends and
 * deletes it, in that order.
 */
#include "tests/module_pin/pin_harness.h"

#include <qds/uuids.h>

#include "tests/support/module_fixture.h"
#include "writers/encoder_base.h"

namespace {

class CBareFilter : public CBaseFilter {
public:
    explicit CBareFilter(CCritSec *pLock) : CBaseFilter(nullptr, nullptr, pLock, GUID_NULL) {}
    int GetPinCount() override { return 0; }
    CBasePin *GetPin(int) override { return nullptr; }
};

} // namespace

CPinHarness::CPinHarness() : m_pFilter(new CBareFilter(&m_csFilter)), m_pPin(nullptr)
{
    // This reference is the one the destructor releases.
    m_pFilter->NonDelegatingAddRef();
    HRESULT hr = S_OK;
    m_pPin = new CDumpInputPin(nullptr, nullptr, m_pFilter, &m_csFilter, &m_csReceive, &hr);
}

CPinHarness::~CPinHarness()
{
    // The pin goes first, while the filter and the locks it was given still exist.
    delete m_pPin;
    m_pFilter->NonDelegatingRelease();
}

HRESULT CPinHarness::Connect(const PcmFormat &format)
{
    const std::vector<BYTE> block = MakeWaveFormatBlock(format);
    CMediaType mt(&MEDIATYPE_Audio);
    mt.SetSubtype(&MEDIASUBTYPE_PCM);
    mt.SetFormatType(&FORMAT_WaveFormatEx);
    mt.SetFormat(block.data(), static_cast<ULONG>(block.size()));
    const HRESULT hr = m_pPin->CheckMediaType(&mt);
    return FAILED(hr) ? hr : m_pPin->SetMediaType(&mt);
}

HRESULT CPinHarness::StartWave(const std::string &path)
{
    HRESULT hr = m_pPin->SetOutputFormat(0x1002, 1);
    m_pPin->m_wFormatCode = 0x1002;
    // The old name is freed before its pointer is overwritten.
    SysFreeString(m_pPin->m_bstrFileName);
    m_pPin->m_bstrFileName = SysAllocString(Wide(path).c_str());
    if (SUCCEEDED(hr)) {
        hr = m_pPin->CreateWriter();
    }
    return SUCCEEDED(hr) ? m_pPin->m_pWriter->StartWriting(m_pPin) : hr;
}

HRESULT CPinHarness::Finish()
{
    // Needs a writer made by StartWave, since the pointer is used unchecked.
    const HRESULT hr = m_pPin->m_pWriter->FinishWriting(TRUE);
    delete m_pPin->m_pWriter;
    m_pPin->m_pWriter = nullptr;
    return hr;
}
