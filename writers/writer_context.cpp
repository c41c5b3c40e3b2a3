#include "writers/writer_context.h"

#include <quarnel/quarnelconv.h>

#include "writers/output_formats.h"
#include "writers/polled_value.h"

CWriterContext::CWriterContext()
    : m_wFormatCode(kDefaultFormatCode), m_wCodecCode(kDefaultCodecCode),
      m_nCodecIndex(FindCodecEntry(kDefaultCodecCode)->nCodecIndex),
      m_cbCodecBlock(FindCodecEntry(kDefaultCodecCode)->cbBlock), m_nOutSampleRate(kDefaultOutRate),
      m_nOutChannels(kDefaultOutChannels), m_wInChannels(0), m_wBitsPerSample(0), m_nInSampleRate(0),
      m_nBytesPerSample(2), m_bMonoInput(FALSE), m_bstrFileName(nullptr), m_szFileId{}, m_bFileIdGiven(FALSE),
      m_lTagValue(kDefaultTagValue), m_pTagProperties(nullptr), m_pEncoderFactory(nullptr), m_pHostTamoEncoder(nullptr),
      m_pHostVexaWriter(nullptr), m_nBitRate(0), m_nBitRateLevel(kDefaultBitRateLevel),
      m_lCodecVariant(kDefaultCodecVariant), m_nFinishMode(kDefaultFinishMode), m_dwStreamParam(0),
      m_bWriterStatus(QCONV_STATUS_OK), m_nSamplesWritten(0), m_llSamplesWritten(0), m_cbPartialSample(0)
{}

CWriterContext::~CWriterContext()
{
    ReleaseAndClear(&m_pTagProperties);
    ReleaseAndClear(&m_pEncoderFactory);
    ReleaseAndClear(&m_pHostVexaWriter);
    ReleaseAndClear(&m_pHostTamoEncoder);
    SysFreeString(m_bstrFileName);
}

UINT CWriterContext::GetFinishMode() const { return m_nFinishMode; }

BYTE CWriterContext::WriterStatus() const { return LoadPolled(m_bWriterStatus); }

void CWriterContext::SetWriterStatus(BYTE bStatus) { StorePolled(m_bWriterStatus, bStatus); }

UINT CWriterContext::SamplesWritten() const { return LoadPolled(m_nSamplesWritten); }

ULONGLONG CWriterContext::SamplesWritten64() const { return LoadPolled(m_llSamplesWritten); }

void CWriterContext::AddBytesWritten(UINT cbWritten)
{
    const ULONGLONG cbCounted = static_cast<ULONGLONG>(m_cbPartialSample) + cbWritten;
    const auto nSamples = static_cast<UINT>(cbCounted / m_nBytesPerSample);
    m_cbPartialSample = static_cast<UINT>(cbCounted % m_nBytesPerSample);
    AddPolled(m_nSamplesWritten, nSamples);
    AddPolled(m_llSamplesWritten, nSamples);
}

void CWriterContext::SetSamplesWritten(ULONGLONG nSamples)
{
    StorePolled(m_nSamplesWritten, static_cast<UINT>(nSamples));
    StorePolled(m_llSamplesWritten, nSamples);
}

void CWriterContext::ResetSamplesWritten()
{
    SetSamplesWritten(0);
    m_cbPartialSample = 0;
}
