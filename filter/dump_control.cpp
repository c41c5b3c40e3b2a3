// The control interface of CDump: each method reads or writes a setting of the
// input pin or calls one of the pin's operations.
#include <cstring>

#include "filter/dump.h"
#include "pin/dump_input_pin.h"
#include "writers/encoder_base.h"

namespace {
constexpr DWORD kMaxBitRateLevel = QCONV_MAX_BIT_RATE_LEVEL;

// Releases *ppHeld, then queries pUnk for riid into it.
template <typename T>
HRESULT ReplaceHeldObject(T **ppHeld, IUnknown *pUnk, REFIID riid)
{
    ReleaseAndClear(ppHeld);
    return pUnk->QueryInterface(riid, reinterpret_cast<void **>(ppHeld));
}

// For a mono input the counts are reported halved (rounded down), whatever the
// output channel count.
template <typename T>
T ReportedSamples(T count, BOOL bMonoInput)
{
    return bMonoInput == 1 ? static_cast<T>(count / 2) : count;
}
} // namespace

STDMETHODIMP CDump::SetBitRateLevel(DWORD dwLevel)
{
    if (dwLevel > kMaxBitRateLevel) {
        return E_FAIL;
    }
    m_pInputPin->m_nBitRateLevel = dwLevel;
    m_pInputPin->m_nBitRate = 0;
    return S_OK;
}

STDMETHODIMP CDump::SetOutputPath(LPCWSTR pszPath)
{
    BSTR &bstrHeld = m_pInputPin->m_bstrFileName;
    if (pszPath == bstrHeld) {
        return S_OK;
    }
    SysFreeString(bstrHeld);
    bstrHeld = nullptr;
    if (pszPath == nullptr) {
        return S_OK;
    }
    bstrHeld = SysAllocString(pszPath);
    return bstrHeld != nullptr ? S_OK : E_OUTOFMEMORY;
}

STDMETHODIMP CDump::ReservedMethod(DWORD /*dwValue*/) { return E_NOTIMPL; }

STDMETHODIMP CDump::GetFileId(BYTE *pbFileIdText)
{
    CheckPointer(pbFileIdText, E_POINTER);
    std::memcpy(pbFileIdText, m_pInputPin->m_szFileId, sizeof(m_pInputPin->m_szFileId));
    return S_OK;
}

STDMETHODIMP CDump::GetSamplesWritten(DWORD *pdwSamples)
{
    CheckPointer(pdwSamples, E_POINTER);
    *pdwSamples = ReportedSamples(m_pInputPin->SamplesWritten(), m_pInputPin->m_bMonoInput);
    return S_OK;
}

// The second byte carries the connected sample width.
STDMETHODIMP CDump::GetInputFormat(DWORD *pdwSampleRate, BYTE *pbChannels, BYTE *pbBitsPerSample)
{
    CheckPointer(pdwSampleRate, E_POINTER);
    CheckPointer(pbChannels, E_POINTER);
    CheckPointer(pbBitsPerSample, E_POINTER);
    *pdwSampleRate = m_pInputPin->m_nInSampleRate;
    *pbChannels = static_cast<BYTE>(m_pInputPin->m_wInChannels & 0xFF);
    *pbBitsPerSample = static_cast<BYTE>(m_pInputPin->m_wBitsPerSample & 0xFF);
    return S_OK;
}

STDMETHODIMP CDump::SetStreamParam(DWORD dwValue)
{
    m_pInputPin->m_dwStreamParam = dwValue;
    return S_OK;
}

STDMETHODIMP CDump::GetWriterStatus(DWORD *pdwStatus)
{
    CheckPointer(pdwStatus, E_POINTER);
    *pdwStatus = m_pInputPin->WriterStatus();
    return S_OK;
}

// Takes the receive lock, so that the writer is never destroyed while a
// sample is being delivered to it. The writer is destroyed even when
// finishing fails; the writer has recorded its error status then.
STDMETHODIMP CDump::EndWriting()
{
    CAutoLock lock(&m_csReceive);
    CEncoderBase *pWriter = m_pInputPin->m_pWriter;
    if (pWriter == nullptr) {
        return E_FAIL;
    }
    const HRESULT hr = pWriter->FinishWriting(TRUE);
    delete pWriter;
    m_pInputPin->m_pWriter = nullptr;
    return FAILED(hr) ? hr : S_OK;
}

// The format code is stored before the codec code is checked, and stays
// stored when the pin refuses the codec code.
STDMETHODIMP CDump::SetOutputFormatValue(DWORD dwValue)
{
    if (m_pInputPin->m_bWritingStarted == 1) {
        return E_FAIL;
    }
    const auto wFormatCode = static_cast<WORD>(dwValue >> 16);
    const auto wCodecCode = static_cast<WORD>(dwValue & 0xFFFF);
    m_pInputPin->m_wFormatCode = wFormatCode;
    return m_pInputPin->SetOutputFormat(wFormatCode, wCodecCode);
}

STDMETHODIMP CDump::GetOutputFormatValue(DWORD *pdwValue)
{
    CheckPointer(pdwValue, E_POINTER);
    *pdwValue = QCONV_FORMAT_VALUE(m_pInputPin->m_wFormatCode, m_pInputPin->m_wCodecCode);
    return S_OK;
}

STDMETHODIMP CDump::SetBitRate(DWORD dwBitRate)
{
    m_pInputPin->m_nBitRate = dwBitRate;
    return S_OK;
}

STDMETHODIMP CDump::SetFileId(const BYTE *pbFileId)
{
    CheckPointer(pbFileId, E_POINTER);
    CEncoderBase::FileIdBytesToText(pbFileId, m_pInputPin->m_szFileId);
    m_pInputPin->m_bFileIdGiven = 1;
    return S_OK;
}

STDMETHODIMP CDump::SetFinishMode(LONG lMode)
{
    if (lMode != 1 && lMode != 2) {
        return E_INVALIDARG;
    }
    m_pInputPin->m_nFinishMode = static_cast<UINT>(lMode);
    return S_OK;
}

STDMETHODIMP CDump::SetEncoderObject(REFIID riid, IUnknown *pUnk)
{
    CheckPointer(pUnk, E_POINTER);
    if (IsEqualIID(riid, IID_ITamoEncoder)) {
        return ReplaceHeldObject(&m_pInputPin->m_pHostTamoEncoder, pUnk, IID_ITamoEncoder);
    }
    if (IsEqualIID(riid, IID_IVexaWriterEx)) {
        return ReplaceHeldObject(&m_pInputPin->m_pHostVexaWriter, pUnk, IID_IVexaWriterEx);
    }
    return E_INVALIDARG;
}

STDMETHODIMP CDump::GetSamplesWritten64(ULONGLONG *pullSamples)
{
    CheckPointer(pullSamples, E_POINTER);
    *pullSamples = ReportedSamples(m_pInputPin->SamplesWritten64(), m_pInputPin->m_bMonoInput);
    return S_OK;
}

STDMETHODIMP CDump::SetCodecVariant(LONG lValue)
{
    m_pInputPin->m_lCodecVariant = lValue;
    return S_OK;
}

STDMETHODIMP CDump::SetOutputSampleRate(DWORD dwRate)
{
    if (!CDumpInputPin::IsSupportedSampleRate(dwRate)) {
        return E_INVALIDARG;
    }
    m_pInputPin->m_nOutSampleRate = dwRate;
    return S_OK;
}

STDMETHODIMP CDump::SetOutputChannels(DWORD dwChannels)
{
    if (!m_pInputPin->IsSupportedChannelCount(dwChannels)) {
        return E_INVALIDARG;
    }
    m_pInputPin->m_nOutChannels = dwChannels;
    return S_OK;
}

// Duration of what was written at the output rate and channel count; the
// division comes first, then the scaling to milliseconds, then truncation.
STDMETHODIMP CDump::GetDurationMs(LONGLONG *pllMilliseconds)
{
    CheckPointer(pllMilliseconds, E_POINTER);
    *pllMilliseconds = 0;
    const UINT nDivisor = m_pInputPin->m_nOutChannels * m_pInputPin->m_nOutSampleRate;
    const auto dSamples = static_cast<double>(static_cast<LONGLONG>(m_pInputPin->SamplesWritten64()));
    *pllMilliseconds = static_cast<LONGLONG>(dSamples / nDivisor * 1000.0);
    return S_OK;
}

STDMETHODIMP CDump::SetHostEncoderFactory(IUnknown *pUnk) { return m_pInputPin->SetEncoderFactory(pUnk); }

STDMETHODIMP CDump::SetTagPropertySource(IUnknown *pUnk)
{
    CheckPointer(pUnk, E_POINTER);
    return m_pInputPin->SetTagProperties(pUnk);
}

STDMETHODIMP CDump::SetTagParam(LONG lValue) { return m_pInputPin->PutTagValue(lValue); }

STDMETHODIMP CDump::SetOutputGain(BOOL bEnable, double dGainDb) { return m_pInputPin->SetGain(bEnable, dGainDb); }
