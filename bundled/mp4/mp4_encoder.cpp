#include "bundled/mp4/mp4_encoder.h"

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
}

#include <cstdio>
#include <new>

#include "bundled/common/file_id.h"
#include "bundled/mp4/mp4_file_id_item.h"

namespace {

constexpr DWORD kIndexMp4 = 9;
constexpr DWORD kIndexAdts = 10;
constexpr DWORD kMinBitRate = 32000;
constexpr DWORD kMaxBitRate = 512000;
constexpr int kIoBufferBytes = 65536;

} // namespace

IUnknown *CMp4Encoder::Create()
{
    return static_cast<IMp4Encoder *>(new (std::nothrow) CMp4Encoder());
}

CMp4Encoder::~CMp4Encoder()
{
    av_packet_free(&m_pPacket);
    av_frame_free(&m_pFrame);
    avcodec_free_context(&m_pCodec);
    if (m_pMuxer != nullptr) {
        if (m_pMuxer->pb != nullptr) {
            av_freep(&m_pMuxer->pb->buffer);
            avio_context_free(&m_pMuxer->pb);
        }
        avformat_free_context(m_pMuxer);
    }
}

STDMETHODIMP CMp4Encoder::QueryInterface(REFIID riid, void **ppv)
{
    return QueryEncoder(riid, {&IID_IMp4Encoder}, ppv);
}

STDMETHODIMP CMp4Encoder::InitEncoder(DWORD dwBitRate, DWORD dwCodecIndex, DWORD)
{
    const HRESULT hr = CheckSettable();
    if (FAILED(hr)) {
        return hr;
    }
    if ((dwCodecIndex != kIndexMp4 && dwCodecIndex != kIndexAdts) ||
        (dwBitRate != 0 && (dwBitRate < kMinBitRate || dwBitRate > kMaxBitRate))) {
        return E_INVALIDARG;
    }
    m_bAdts = dwCodecIndex == kIndexAdts;
    m_nBitRate = dwBitRate != 0 ? dwBitRate : 192000;
    return S_OK;
}

int CMp4Encoder::WriteBytes(void *pUser, uint8_t *pb, int cb)
{
    auto *pThis = static_cast<CMp4Encoder *>(pUser);
    return FAILED(pThis->m_File.Write(pb, static_cast<size_t>(cb))) ? AVERROR(EIO) : cb;
}

int64_t CMp4Encoder::SeekBytes(void *pUser, int64_t llOffset, int nWhence)
{
    auto *pThis = static_cast<CMp4Encoder *>(pUser);
    LONGLONG llPos = 0;
    if (nWhence & AVSEEK_SIZE) {
        LONGLONG llHere = 0;
        if (FAILED(pThis->m_File.Seek(0, FILE_CURRENT, &llHere)) || FAILED(pThis->m_File.Seek(0, FILE_END, &llPos)) ||
            FAILED(pThis->m_File.Seek(llHere, FILE_BEGIN, nullptr))) {
            return AVERROR(EIO);
        }
        return llPos;
    }
    const DWORD dwMethod = nWhence == SEEK_CUR ? FILE_CURRENT : nWhence == SEEK_END ? FILE_END : FILE_BEGIN;
    return SUCCEEDED(pThis->m_File.Seek(llOffset, dwMethod, &llPos)) ? llPos : AVERROR(EIO);
}

HRESULT CMp4Encoder::Checked(int nResult) const
{
    if (FAILED(m_File.Failure())) {
        return m_File.Failure();
    }
    if (nResult >= 0) {
        return S_OK;
    }
    return nResult == AVERROR(ENOMEM) ? E_OUTOFMEMORY : E_FAIL;
}

HRESULT CMp4Encoder::StartStream(const std::string &fileIdText)
{
    HRESULT hr = OpenCodec();
    if (SUCCEEDED(hr)) {
        hr = OpenMuxer(fileIdText);
    }
    return FAILED(hr) ? hr : AllocateFrame();
}

HRESULT CMp4Encoder::OpenCodec()
{
    // The encoder reports its statistics on close at the default level; a host
    // that chose a level of its own keeps it.
    if (av_log_get_level() == AV_LOG_INFO) {
        av_log_set_level(AV_LOG_ERROR);
    }
    const AVCodec *pCodec = avcodec_find_encoder_by_name("aac");
    m_pCodec = pCodec != nullptr ? avcodec_alloc_context3(pCodec) : nullptr;
    if (m_pCodec == nullptr) {
        return E_OUTOFMEMORY;
    }
    m_pCodec->sample_fmt = AV_SAMPLE_FMT_FLTP;
    m_pCodec->sample_rate = static_cast<int>(kSampleRate);
    av_channel_layout_default(&m_pCodec->ch_layout, static_cast<int>(CPcmUnpacker::kChannels));
    m_pCodec->bit_rate = m_nBitRate;
    m_pCodec->profile = FF_PROFILE_AAC_LOW;
    m_pCodec->time_base = AVRational{1, static_cast<int>(kSampleRate)};
    if (!m_bAdts) {
        m_pCodec->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    }
    return Checked(avcodec_open2(m_pCodec, pCodec, nullptr));
}

HRESULT CMp4Encoder::OpenMuxer(const std::string &fileIdText)
{
    int nResult = avformat_alloc_output_context2(&m_pMuxer, nullptr, m_bAdts ? "adts" : "ipod", nullptr);
    if (nResult < 0) {
        return Checked(nResult);
    }
    auto *pbBuffer = static_cast<unsigned char *>(av_malloc(kIoBufferBytes));
    m_pMuxer->pb = pbBuffer != nullptr ? avio_alloc_context(pbBuffer, kIoBufferBytes, 1, this, nullptr, WriteBytes,
                                                            SeekBytes)
                                       : nullptr;
    if (m_pMuxer->pb == nullptr) {
        av_free(pbBuffer);
        return E_OUTOFMEMORY;
    }
    m_pMuxer->flags |= AVFMT_FLAG_CUSTOM_IO;
    m_pStream = avformat_new_stream(m_pMuxer, nullptr);
    if (m_pStream == nullptr) {
        return E_OUTOFMEMORY;
    }
    m_pStream->time_base = m_pCodec->time_base;
    nResult = avcodec_parameters_from_context(m_pStream->codecpar, m_pCodec);
    // ADTS holds the identifier in an ID3v2 tag in front; an .m4a file gets it once it is closed.
    AVDictionary *pOptions = nullptr;
    if (m_bAdts && !fileIdText.empty()) {
        av_dict_set(&m_pMuxer->metadata, kFileIdField, fileIdText.c_str(), 0);
        av_dict_set(&pOptions, "write_id3v2", "1", 0);
    } else if (!m_bAdts) {
        m_fileIdText = fileIdText;
    }
    if (nResult >= 0) {
        nResult = avformat_write_header(m_pMuxer, &pOptions);
    }
    av_dict_free(&pOptions);
    return Checked(nResult);
}

HRESULT CMp4Encoder::AllocateFrame()
{
    m_pFrame = av_frame_alloc();
    m_pPacket = av_packet_alloc();
    if (m_pFrame == nullptr || m_pPacket == nullptr) {
        return E_OUTOFMEMORY;
    }
    m_pFrame->format = m_pCodec->sample_fmt;
    m_pFrame->nb_samples = m_pCodec->frame_size;
    m_pFrame->sample_rate = m_pCodec->sample_rate;
    const int nResult = av_channel_layout_copy(&m_pFrame->ch_layout, &m_pCodec->ch_layout);
    return Checked(nResult < 0 ? nResult : av_frame_get_buffer(m_pFrame, 0));
}

HRESULT CMp4Encoder::EncodeFed()
{
    const int nFrameSize = m_pCodec->frame_size;
    while (m_Unpacker.FramesLeft() > 0) {
        if (m_nFilled == 0) {
            const HRESULT hr = Checked(av_frame_make_writable(m_pFrame));
            if (FAILED(hr)) {
                return hr;
            }
        }
        auto *pLeft = reinterpret_cast<float *>(m_pFrame->data[0]) + m_nFilled;
        auto *pRight = reinterpret_cast<float *>(m_pFrame->data[1]) + m_nFilled;
        m_nFilled += static_cast<int>(m_Unpacker.TakePlanar(pLeft, pRight, static_cast<UINT>(nFrameSize - m_nFilled)));
        if (m_nFilled == nFrameSize) {
            const HRESULT hr = SendFrame(FALSE);
            if (FAILED(hr)) {
                return hr;
            }
        }
    }
    return S_OK;
}

HRESULT CMp4Encoder::EndStream()
{
    // Neither an .m4a file nor an ADTS stream without an audio frame is one
    // that readers open.
    if (m_nFilled == 0 && m_llNextPts == 0) {
        return E_FAIL;
    }
    HRESULT hr = m_nFilled > 0 ? SendFrame(FALSE) : S_OK;
    if (SUCCEEDED(hr)) {
        hr = SendFrame(TRUE);
    }
    if (SUCCEEDED(hr)) {
        hr = Checked(av_write_trailer(m_pMuxer));
    }
    if (SUCCEEDED(hr)) {
        avio_flush(m_pMuxer->pb);
        hr = Checked(0);
    }
    return hr;
}

HRESULT CMp4Encoder::CompleteFile(const std::string &filePath)
{
    return m_bAdts || m_fileIdText.empty() ? S_OK : StoreMp4FileId(filePath, m_fileIdText);
}

HRESULT CMp4Encoder::SendFrame(BOOL bEnd)
{
    int nResult = 0;
    if (bEnd) {
        nResult = avcodec_send_frame(m_pCodec, nullptr);
    } else {
        m_pFrame->nb_samples = m_nFilled;
        m_pFrame->pts = m_llNextPts;
        m_llNextPts += m_nFilled;
        m_nFilled = 0;
        nResult = avcodec_send_frame(m_pCodec, m_pFrame);
    }
    const HRESULT hr = Checked(nResult);
    return FAILED(hr) ? hr : WritePackets();
}

HRESULT CMp4Encoder::WritePackets()
{
    for (;;) {
        const int nResult = avcodec_receive_packet(m_pCodec, m_pPacket);
        if (nResult == AVERROR(EAGAIN) || nResult == AVERROR_EOF) {
            return S_OK;
        }
        HRESULT hr = Checked(nResult);
        if (FAILED(hr)) {
            return hr;
        }
        av_packet_rescale_ts(m_pPacket, m_pCodec->time_base, m_pStream->time_base);
        m_pPacket->stream_index = m_pStream->index;
        hr = Checked(av_interleaved_write_frame(m_pMuxer, m_pPacket));
        if (FAILED(hr)) {
            return hr;
        }
    }
}
