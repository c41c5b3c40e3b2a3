#include "bundled/vexa_writer.h"

#include <vorbis/vorbisenc.h>

#include <new>

#include "bundled/common/file_id.h"

namespace {

// Vorbis quality of each level (x 10); level 4 is the default.
constexpr float kLevelQuality[8] = {0.0f, 0.1f, 0.2f, 0.3f, 0.5f, 0.6f, 0.8f, 1.0f};
constexpr DWORD kDefaultLevel = 4;
constexpr DWORD kIndexAverage = 1;
constexpr DWORD kIndexHardLimit = 3;
constexpr DWORD kMinBitRate = 32000;
constexpr DWORD kMaxBitRate = 500000;
// Frames handed to the analysis buffer at a time.
constexpr UINT kChunkFrames = 1024;

} // namespace

IUnknown *CVexaWriter::Create()
{
    return static_cast<IVexaFileId *>(new (std::nothrow) CVexaWriter());
}

CVexaWriter::~CVexaWriter()
{
    if (m_bCodecReady) {
        ogg_stream_clear(&m_Stream);
        vorbis_block_clear(&m_Block);
        vorbis_dsp_clear(&m_Dsp);
        vorbis_comment_clear(&m_Comment);
        vorbis_info_clear(&m_Info);
    }
}

STDMETHODIMP CVexaWriter::QueryInterface(REFIID riid, void **ppv)
{
    return QueryEncoder(riid, {&IID_IVexaWriter, &IID_IVexaWriterEx, &IID_IVexaFileId}, ppv);
}

STDMETHODIMP CVexaWriter::InitEncoderLevel(DWORD dwLevel, DWORD)
{
    const HRESULT hr = CheckSettable();
    if (FAILED(hr)) {
        return hr;
    }
    if (dwLevel >= std::size(kLevelQuality)) {
        return E_INVALIDARG;
    }
    m_fQuality = kLevelQuality[dwLevel];
    m_nBitRate = 0;
    return S_OK;
}

STDMETHODIMP CVexaWriter::InitEncoder(DWORD dwBitRate, DWORD dwCodecIndex, DWORD)
{
    const HRESULT hr = CheckSettable();
    if (FAILED(hr)) {
        return hr;
    }
    if (dwCodecIndex != kIndexAverage && dwCodecIndex != kIndexHardLimit) {
        return E_INVALIDARG;
    }
    if (dwBitRate == 0) {
        return InitEncoderLevel(kDefaultLevel, 0);
    }
    if (dwBitRate < kMinBitRate || dwBitRate > kMaxBitRate) {
        return E_INVALIDARG;
    }
    m_nBitRate = static_cast<long>(dwBitRate);
    m_bHardLimit = dwCodecIndex == kIndexHardLimit;
    return S_OK;
}

HRESULT CVexaWriter::InitCodec()
{
    vorbis_info_init(&m_Info);
    vorbis_comment_init(&m_Comment);
    const int nChannels = static_cast<int>(CPcmUnpacker::kChannels);
    const int nRate = static_cast<int>(kSampleRate);
    const int nResult = m_nBitRate == 0 ? vorbis_encode_init_vbr(&m_Info, nChannels, nRate, m_fQuality)
                        : m_bHardLimit  ? vorbis_encode_init(&m_Info, nChannels, nRate, m_nBitRate, m_nBitRate, m_nBitRate)
                                        : vorbis_encode_init(&m_Info, nChannels, nRate, -1, m_nBitRate, -1);
    if (nResult != 0) {
        vorbis_comment_clear(&m_Comment);
        vorbis_info_clear(&m_Info);
        return E_INVALIDARG;
    }
    vorbis_analysis_init(&m_Dsp, &m_Info);
    vorbis_block_init(&m_Dsp, &m_Block);
    m_bCodecReady = TRUE;
    return S_OK;
}

HRESULT CVexaWriter::StartStream(const std::string &fileIdText)
{
    const HRESULT hr = InitCodec();
    if (FAILED(hr)) {
        return hr;
    }
    ogg_stream_init(&m_Stream, OggSerialNumber(fileIdText));
    return WriteHeaders(fileIdText);
}

HRESULT CVexaWriter::WriteHeaders(const std::string &fileIdText)
{
    if (!fileIdText.empty()) {
        vorbis_comment_add_tag(&m_Comment, kFileIdField, fileIdText.c_str());
    }
    ogg_packet identification;
    ogg_packet comments;
    ogg_packet codebooks;
    if (vorbis_analysis_headerout(&m_Dsp, &m_Comment, &identification, &comments, &codebooks) != 0) {
        return E_FAIL;
    }
    ogg_stream_packetin(&m_Stream, &identification);
    ogg_stream_packetin(&m_Stream, &comments);
    ogg_stream_packetin(&m_Stream, &codebooks);
    // The audio starts on a page of its own.
    return WritePages(TRUE);
}

HRESULT CVexaWriter::EncodeFed()
{
    while (m_Unpacker.FramesLeft() > 0) {
        const UINT nWanted = m_Unpacker.FramesLeft() < kChunkFrames ? static_cast<UINT>(m_Unpacker.FramesLeft())
                                                                    : kChunkFrames;
        float **ppBuffer = vorbis_analysis_buffer(&m_Dsp, static_cast<int>(nWanted));
        const UINT nFrames = m_Unpacker.TakePlanar(ppBuffer[0], ppBuffer[1], nWanted);
        vorbis_analysis_wrote(&m_Dsp, static_cast<int>(nFrames));
        const HRESULT hr = DrainPackets();
        if (FAILED(hr)) {
            return hr;
        }
    }
    return S_OK;
}

HRESULT CVexaWriter::EndStream()
{
    vorbis_analysis_wrote(&m_Dsp, 0);
    const HRESULT hr = DrainPackets();
    return FAILED(hr) ? hr : WritePages(TRUE);
}

HRESULT CVexaWriter::DrainPackets()
{
    while (vorbis_analysis_blockout(&m_Dsp, &m_Block) == 1) {
        vorbis_analysis(&m_Block, nullptr);
        vorbis_bitrate_addblock(&m_Block);
        ogg_packet packet;
        while (vorbis_bitrate_flushpacket(&m_Dsp, &packet) == 1) {
            ogg_stream_packetin(&m_Stream, &packet);
            const HRESULT hr = WritePages(FALSE);
            if (FAILED(hr)) {
                return hr;
            }
        }
    }
    return S_OK;
}

HRESULT CVexaWriter::WritePages(BOOL bFlush)
{
    ogg_page page;
    while (bFlush ? ogg_stream_flush(&m_Stream, &page) != 0 : ogg_stream_pageout(&m_Stream, &page) != 0) {
        HRESULT hr = m_File.Write(page.header, static_cast<size_t>(page.header_len));
        if (SUCCEEDED(hr)) {
            hr = m_File.Write(page.body, static_cast<size_t>(page.body_len));
        }
        if (FAILED(hr)) {
            return hr;
        }
    }
    return S_OK;
}
