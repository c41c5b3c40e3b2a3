#include "writers/format_flac.h"

#include <qrt/win32.h>
#include <quarnel/quarnelconv.h>

#include <cstring>

#include "pcm/pcm_le.h"
#include "writers/output_formats.h"

namespace {

constexpr UINT kMaxChannels = 8;

FLAC__StreamMetadata MakePadding(unsigned cbLength)
{
    FLAC__StreamMetadata padding;
    std::memset(&padding, 0, sizeof(padding));
    padding.type = FLAC__METADATA_TYPE_PADDING;
    padding.length = cbLength;
    return padding;
}

} // namespace

CFormatFLAC::CFormatFLAC()
    : m_pFile(nullptr), m_pEncoder(nullptr), m_nFrames(0), m_padding(MakePadding(kPaddingLength)), m_nChannels(0)
{}

CFormatFLAC::~CFormatFLAC() { DeleteEncoder(); }

HRESULT CFormatFLAC::StartWriting(CWriterContext *pContext)
{
    if (pContext == nullptr) {
        return E_POINTER;
    }
    HRESULT hr = SetContext(pContext);
    if (FAILED(hr)) {
        return hr;
    }
    if (!IsSupportedOutput()) {
        return QCONV_E_FORMAT_NOT_SUPPORTED;
    }
    hr = CreateEncoder();
    if (SUCCEEDED(hr)) {
        hr = SetBlockSize();
    }
    if (SUCCEEDED(hr)) {
        hr = OpenOutputFile();
    }
    return hr;
}

HRESULT CFormatFLAC::FinishWriting(BOOL bComplete)
{
    if (m_pContext == nullptr || m_pEncoder == nullptr || m_pFile == nullptr) {
        return E_FAIL;
    }
    const HRESULT hr = bComplete ? CompleteStream() : S_OK;
    DeleteEncoder();
    return hr;
}

HRESULT CFormatFLAC::WriteBlock()
{
    if (m_pContext == nullptr || m_pEncoder == nullptr || m_pFile == nullptr) {
        return E_FAIL;
    }
    const HRESULT hr = ConvertBlock(BlockSize());
    if (FAILED(hr)) {
        return hr;
    }
    return EncodeSamples();
}

BOOL CFormatFLAC::IsSupportedOutput() const
{
    const UINT nChannels = m_pContext->m_nOutChannels;
    const WORD wBits = m_pContext->m_wBitsPerSample;
    return IsSupportedRate(m_pContext->m_nOutSampleRate) && nChannels >= 1 && nChannels <= kMaxChannels &&
           (wBits == 16 || wBits == 24);
}

HRESULT CFormatFLAC::CreateEncoder()
{
    DeleteEncoder();
    m_pEncoder = FLAC__stream_encoder_new();
    if (m_pEncoder == nullptr) {
        return E_OUTOFMEMORY;
    }
    return ConfigureEncoder();
}

HRESULT CFormatFLAC::ConfigureEncoder()
{
    if (!FLAC__stream_encoder_set_channels(m_pEncoder, m_pContext->m_nOutChannels) ||
        !FLAC__stream_encoder_set_bits_per_sample(m_pEncoder, m_pContext->m_wBitsPerSample) ||
        !FLAC__stream_encoder_set_sample_rate(m_pEncoder, m_pContext->m_nOutSampleRate) ||
        !FLAC__stream_encoder_set_compression_level(m_pEncoder, kCompressionLevel)) {
        return QCONV_E_FORMAT_NOT_SUPPORTED;
    }
    FLAC__StreamMetadata *apMetadata[] = {&m_padding};
    if (!FLAC__stream_encoder_set_metadata(m_pEncoder, apMetadata, 1)) {
        return E_FAIL;
    }
    m_nChannels = m_pContext->m_nOutChannels;
    return S_OK;
}

// Each block is 4096 frames; the buffer is enlarged when the codec code's
// block cannot hold that many (7 or 8 channels of 24 bits). A start begins a
// new file, so bytes left pending by an earlier stream, which may not even
// fit the new block size, are dropped.
HRESULT CFormatFLAC::SetBlockSize()
{
    const HRESULT hr = ResizeBlock(m_nChannels * m_pContext->m_nBytesPerSample * kFramesPerBlock);
    if (FAILED(hr)) {
        return hr;
    }
    m_Samples.reserve(static_cast<size_t>(kFramesPerBlock) * m_nChannels);
    return S_OK;
}

HRESULT CFormatFLAC::OpenOutputFile()
{
    if (m_pContext == nullptr || m_pEncoder == nullptr || m_pFile != nullptr) {
        return E_FAIL;
    }
    if (m_pContext->m_bstrFileName == nullptr || _wfopen_s(&m_pFile, m_pContext->m_bstrFileName, u"w+b") != 0 ||
        m_pFile == nullptr) {
        m_pFile = nullptr;
        return E_FAIL;
    }
    if (FLAC__stream_encoder_init_FILE(m_pEncoder, m_pFile, &ProgressCallback, this) ==
        FLAC__STREAM_ENCODER_INIT_STATUS_OK) {
        return S_OK;
    }
    DropFailedInit();
    SetErrorStatus(E_FAIL);
    return E_FAIL;
}

// A failed initialisation that got as far as writing the stream header has
// handed the FILE to the encoder, which closes it when deleted; one refused
// earlier left the encoder uninitialised and the FILE with the writer. Either
// way the FILE is closed exactly once and the half-set-up encoder is gone.
void CFormatFLAC::DropFailedInit()
{
    const BOOL bEncoderOwnsFile = FLAC__stream_encoder_get_state(m_pEncoder) != FLAC__STREAM_ENCODER_UNINITIALIZED;
    FILE *pFile = m_pFile;
    m_pFile = nullptr;
    DeleteEncoder();
    if (!bEncoderOwnsFile) {
        std::fclose(pFile);
    }
}

HRESULT CFormatFLAC::ConvertBlock(UINT cbData)
{
    if (m_pContext == nullptr || m_pContext->m_nBytesPerSample == 0 || m_nChannels == 0) {
        return E_FAIL;
    }
    const UINT cbSample = m_pContext->m_nBytesPerSample;
    const UINT nSamples = cbData / cbSample;
    m_nFrames = nSamples / m_nChannels;
    m_Samples.resize(nSamples);
    const BYTE *pb = BlockData();
    FLAC__int32 *pSamples = m_Samples.data();
    if (cbSample == 2) {
        for (UINT i = 0; i < nSamples; ++i, pb += 2) {
            pSamples[i] = ReadLe<int16_t>(pb);
        }
    } else if (cbSample == 3) {
        for (UINT i = 0; i < nSamples; ++i, pb += 3) {
            pSamples[i] = ReadLe24(pb);
        }
    } else {
        return E_FAIL;
    }
    return S_OK;
}

HRESULT CFormatFLAC::EncodeSamples()
{
    if (!FLAC__stream_encoder_process_interleaved(m_pEncoder, m_Samples.data(), m_nFrames)) {
        SetErrorStatus(E_FAIL);
        return E_FAIL;
    }
    return S_OK;
}

// Encodes the pending bytes, then lets libFLAC write the last frame, complete
// STREAMINFO (sample count, MD5 signature) and close the file.
HRESULT CFormatFLAC::CompleteStream()
{
    HRESULT hr = ConvertBlock(PendingBytes());
    if (SUCCEEDED(hr)) {
        hr = EncodeSamples();
    }
    if (SUCCEEDED(hr) && !FLAC__stream_encoder_finish(m_pEncoder)) {
        SetErrorStatus(E_FAIL);
        hr = E_FAIL;
    }
    return hr;
}

// Deleting an encoder that was not finished closes its FILE as it stands.
void CFormatFLAC::DeleteEncoder()
{
    if (m_pEncoder != nullptr) {
        FLAC__stream_encoder_delete(m_pEncoder);
        m_pEncoder = nullptr;
    }
    m_pFile = nullptr;
}

void CFormatFLAC::ProgressCallback(const FLAC__StreamEncoder *, FLAC__uint64, FLAC__uint64 nSamplesWritten, uint32_t,
                                   uint32_t, void *pClientData)
{
    const auto *pWriter = static_cast<const CFormatFLAC *>(pClientData);
    if (pWriter == nullptr || pWriter->m_pContext == nullptr) {
        return;
    }
    pWriter->m_pContext->SetSamplesWritten(nSamplesWritten * pWriter->m_nChannels);
}
