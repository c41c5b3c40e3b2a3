/*
 * Encodes PCM to AAC or ALAC with libavcodec and has libavformat write it as .m4a or ADTS through
 * the class's own output. StartStream opens the codec, then the muxer that copies its parameters,
 * then a frame of the codec's size. EncodeFed moves unpacked samples into that frame and sends it
 * each time it is full, and WritePackets passes on whatever packets come out. EndStream sends the
 * rest, drains the encoder, writes the trailer and adds the metadata items. Results of libav calls
 * go through Check, which puts a failed output first.
 */
#include "codecs/mp4/mp4_core.h"

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
}

#include <cstdio>
#include <utility>

#include "codecs/common/channel_map.h"
#include "codecs/common/file_id_field.h"
#include "codecs/mp4/mp4_items.h"
#include "codecs/mp4/mp4_layouts.h"

namespace {

constexpr int kIoBufferBytes = 65536;
// Used when the settings give no bit rate: stereo gets 2 * 96000 = 192000 bits per second.
constexpr uint32_t kAacBitRatePerChannel = 96000;

std::string LibavText(int nResult)
{
    char szText[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(nResult, szText, sizeof(szText));
    return szText;
}

} // namespace

// The base class reads the format and codec before the settings are moved into the member, as
// bases are initialised first.
CMp4Core::CMp4Core(CMp4Settings settings)
    : CEncoderCore(settings.format, settings.eCodec == Mp4Codec::AlacM4a ? "ALAC" : "AAC"),
      m_settings(std::move(settings))
{}

CMp4Core::~CMp4Core() { AbandonStream(); }

// Works on a stream opened only in part, and a second time after EndStream: the libav calls take
// null pointers and clear what they free. The stream object belongs to the muxer and goes with it.
void CMp4Core::AbandonStream()
{
    av_packet_free(&m_pPacket);
    av_frame_free(&m_pFrame);
    avcodec_free_context(&m_pCodec);
    if (m_pMuxer != nullptr) {
        if (m_pMuxer->pb != nullptr) {
            // The buffer is freed through the context, as libav may have replaced the one it was
            // given, and avio_context_free does not free it.
            av_freep(&m_pMuxer->pb->buffer);
            avio_context_free(&m_pMuxer->pb);
        }
        avformat_free_context(m_pMuxer);
        m_pMuxer = nullptr;
    }
}

bool CMp4Core::CheckSettings() { return CheckFormat() && CheckRate() && CheckLayout(); }

bool CMp4Core::CheckRate()
{
    if (!IsAac()) {
        return true;
    }
    const AVCodec *pCodec = avcodec_find_encoder_by_name("aac");
    // The list of rates ends with a 0.
    for (const int *pnRate = pCodec != nullptr ? pCodec->supported_samplerates : nullptr;
         pnRate != nullptr && *pnRate != 0; ++pnRate) {
        if (static_cast<uint32_t>(*pnRate) == Format().nRate) {
            return true;
        }
    }
    return Fail(CodecFailure::Format,
                "AAC cannot take " + std::to_string(Format().nRate) + " Hz (it takes 8000 to 96000 Hz)");
}

bool CMp4Core::CheckLayout()
{
    const uint32_t nChannels = Format().nChannels;
    m_dwLayout = MapMp4Layout(m_settings.eCodec, nChannels, Format().dwChannelMask, m_abOrder);
    // 0 means no layout fits. If the codec has a layout with this channel count, the message is
    // about the speakers; otherwise it is about the count.
    if (m_dwLayout == 0) {
        const uint32_t dwUsual = Mp4LayoutOfCount(m_settings.eCodec, nChannels);
        return Fail(CodecFailure::Format,
                    dwUsual == 0 ? std::string(Codec()) + " cannot store " + std::to_string(nChannels) +
                                       " channels; it takes " + Mp4LayoutsText(m_settings.eCodec)
                                 : LayoutProblem(Codec(), ChannelMaskOf(Format()), nChannels, SpeakerNames(dwUsual)));
    }
    m_unpacker.SetFormat(Format().nBits, nChannels, m_abOrder);
    return true;
}

int CMp4Core::WriteBytes(void *pUser, uint8_t *pb, int cb)
{
    auto *pThis = static_cast<CMp4Core *>(pUser);
    // libav sees only a general I/O error; the output keeps the real errno, which Check reports.
    return pThis->Output().Write(pb, static_cast<size_t>(cb)) ? cb : AVERROR(EIO);
}

int64_t CMp4Core::SeekBytes(void *pUser, int64_t llOffset, int nWhence)
{
    CEncodedOutput &output = static_cast<CMp4Core *>(pUser)->Output();
    int64_t llPosition = 0;
    // A question about the size, not a move: the position is noted, the end is sought for its
    // offset, and the position is put back.
    if (nWhence & AVSEEK_SIZE) {
        int64_t llHere = 0;
        if (!output.Seek(0, SEEK_CUR, &llHere) || !output.Seek(0, SEEK_END, &llPosition) ||
            !output.Seek(llHere, SEEK_SET, nullptr)) {
            return AVERROR(EIO);
        }
        return llPosition;
    }
    const int nFrom = nWhence == SEEK_CUR ? SEEK_CUR : nWhence == SEEK_END ? SEEK_END : SEEK_SET;
    return output.Seek(llOffset, nFrom, &llPosition) ? llPosition : AVERROR(EIO);
}

bool CMp4Core::Check(int nResult, const char *pszStep)
{
    // Looked at even when the result is a success, because libav buffers its writes and a failed
    // one may not show in the call that caused it.
    if (Output().WriteFailed()) {
        return Fail(CodecFailure::Output, OutputFailureText(Output().FailureErrno()));
    }
    if (nResult >= 0) {
        return true;
    }
    const std::string text = std::string("libav failed ") + pszStep + " (" + LibavText(nResult) + ")";
    return Fail(nResult == AVERROR(ENOMEM) ? CodecFailure::Memory : CodecFailure::Encoder, text);
}

// The order matters: the muxer copies the opened codec's parameters, and the frame takes its size
// and format from the codec.
bool CMp4Core::StartStream() { return OpenCodec() && OpenMuxer() && AllocateFrame(); }

bool CMp4Core::OpenCodec()
{
    // The encoder reports its statistics on close at the default level; a host
    // that chose a level of its own keeps it.
    if (av_log_get_level() == AV_LOG_INFO) {
        av_log_set_level(AV_LOG_ERROR);
    }
    const AVCodec *pCodec = avcodec_find_encoder_by_name(IsAac() ? "aac" : "alac");
    m_pCodec = pCodec != nullptr ? avcodec_alloc_context3(pCodec) : nullptr;
    if (m_pCodec == nullptr) {
        return Fail(CodecFailure::Memory,
                    std::string("libavcodec has no ") + Codec() + " encoder, or no memory for it");
    }
    const int nRate = static_cast<int>(Format().nRate);
    if (IsAac()) {
        m_pCodec->sample_fmt = AV_SAMPLE_FMT_FLTP;
        m_pCodec->bit_rate =
            m_settings.nBitRate != 0 ? m_settings.nBitRate : int64_t{kAacBitRatePerChannel} * Format().nChannels;
        m_pCodec->profile = FF_PROFILE_AAC_LOW;
    } else {
        // There is no 24-bit sample format in libav, so such samples travel in 32-bit ones and the
        // raw width is given beside them.
        m_pCodec->sample_fmt = Format().nBits == 24 ? AV_SAMPLE_FMT_S32P : AV_SAMPLE_FMT_S16P;
        m_pCodec->bits_per_raw_sample = static_cast<int>(Format().nBits);
    }
    m_pCodec->sample_rate = nRate;
    int nResult = av_channel_layout_from_mask(&m_pCodec->ch_layout, m_dwLayout);
    // One tick is one sample, so the timestamps in SendFrame are plain sample counts.
    m_pCodec->time_base = AVRational{1, nRate};
    // An .m4a file keeps the codec's setup data in its own header, so the encoder must supply it
    // apart from the packets.
    if (IsM4a()) {
        m_pCodec->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    }
    return Check(nResult < 0 ? nResult : avcodec_open2(m_pCodec, pCodec, nullptr), "opening the encoder");
}

bool CMp4Core::OpenMuxer()
{
    int nResult = avformat_alloc_output_context2(&m_pMuxer, nullptr, IsM4a() ? "ipod" : "adts", nullptr);
    if (nResult < 0) {
        return Check(nResult, "making the muxer");
    }
    auto *pbBuffer = static_cast<unsigned char *>(av_malloc(kIoBufferBytes));
    m_pMuxer->pb = pbBuffer != nullptr
                       ? avio_alloc_context(pbBuffer, kIoBufferBytes, 1, this, nullptr, WriteBytes, SeekBytes)
                       : nullptr;
    if (m_pMuxer->pb == nullptr) {
        // Without a context nothing else owns the buffer, so it is freed here; av_free accepts
        // null.
        av_free(pbBuffer);
        return Fail(CodecFailure::Memory, "no memory for the muxer's buffer");
    }
    m_pMuxer->flags |= AVFMT_FLAG_CUSTOM_IO;
    m_pStream = avformat_new_stream(m_pMuxer, nullptr);
    if (m_pStream == nullptr) {
        return Fail(CodecFailure::Memory, "no memory for the muxer's stream");
    }
    // Only a request: writing the header may change the stream's time base, which is why
    // WritePackets rescales the timestamps.
    m_pStream->time_base = m_pCodec->time_base;
    nResult = avcodec_parameters_from_context(m_pStream->codecpar, m_pCodec);
    // ADTS holds the identifier in an ID3v2 tag in front; an .m4a file gets it once it is finished.
    AVDictionary *pOptions = nullptr;
    if (!IsM4a() && !m_settings.fileIdText.empty()) {
        av_dict_set(&m_pMuxer->metadata, kFileIdField, m_settings.fileIdText.c_str(), 0);
        av_dict_set(&pOptions, "write_id3v2", "1", 0);
    }
    // Gives the movie header a tick of one sample, so that its durations can be exact; a tick of
    // 1/1000 second cannot express every sample count at 44100 Hz.
    if (IsM4a() && m_settings.bExactLength) {
        av_dict_set_int(&pOptions, "movie_timescale", Format().nRate, 0);
    }
    if (nResult >= 0) {
        nResult = avformat_write_header(m_pMuxer, &pOptions);
    }
    // avformat_write_header leaves the options it did not use in the dictionary, so it is freed on
    // success and failure alike.
    av_dict_free(&pOptions);
    return Check(nResult, "starting the file");
}

bool CMp4Core::AllocateFrame()
{
    m_pFrame = av_frame_alloc();
    m_pPacket = av_packet_alloc();
    if (m_pFrame == nullptr || m_pPacket == nullptr) {
        return Fail(CodecFailure::Memory, "no memory for the encoder's frame");
    }
    m_pFrame->format = m_pCodec->sample_fmt;
    // Room for a full frame; SendFrame lowers the count for a short last one.
    m_pFrame->nb_samples = m_pCodec->frame_size;
    m_pFrame->sample_rate = m_pCodec->sample_rate;
    const int nResult = av_channel_layout_copy(&m_pFrame->ch_layout, &m_pCodec->ch_layout);
    return Check(nResult < 0 ? nResult : av_frame_get_buffer(m_pFrame, 0), "making the encoder's frame");
}

// T must match the codec's sample format, as the planes are only cast to it. Filling goes on
// behind the samples already there: with 1000 of 1024 in place, at most 24 more are asked for.
template <class T>
void CMp4Core::FillFrame()
{
    T *apPlanes[kMaxCoreChannels] = {};
    for (uint32_t c = 0; c < Format().nChannels; ++c) {
        apPlanes[c] = reinterpret_cast<T *>(m_pFrame->data[c]) + m_nFilled;
    }
    const auto nWanted = static_cast<uint32_t>(m_pCodec->frame_size - m_nFilled);
    m_nFilled += static_cast<int>(m_unpacker.TakePlanar(apPlanes, nWanted));
}

bool CMp4Core::EncodeFed()
{
    while (m_unpacker.FramesLeft() > 0) {
        // The encoder may still hold a reference to the frame last sent, so before refilling, the
        // frame gets buffers of its own if they are shared.
        if (m_nFilled == 0 && !Check(av_frame_make_writable(m_pFrame), "encoding")) {
            return false;
        }
        if (m_pCodec->sample_fmt == AV_SAMPLE_FMT_FLTP) {
            FillFrame<float>();
        } else if (m_pCodec->sample_fmt == AV_SAMPLE_FMT_S32P) {
            FillFrame<int32_t>();
        } else {
            FillFrame<int16_t>();
        }
        // A frame that is not full stays as it is, and the next call goes on filling it.
        if (m_nFilled == m_pCodec->frame_size && !SendFrame(false)) {
            return false;
        }
    }
    return true;
}

bool CMp4Core::EndStream()
{
    // m_llNextPts counts the samples sent and m_nFilled those waiting, so both are 0 only if no
    // audio ever came.
    if (m_nFilled == 0 && m_llNextPts == 0) {
        return Fail(CodecFailure::Empty, IsAac() ? "an AAC stream cannot be empty: no reader opens an .m4a or ADTS "
                                                   "file without an audio frame"
                                                 : "an ALAC .m4a file cannot be empty: without a frame it holds no "
                                                   "audio track");
    }
    // The short last frame goes first, then the end signal that drains the encoder; the trailer
    // must follow the last packet.
    if ((m_nFilled > 0 && !SendFrame(false)) || !SendFrame(true) ||
        !Check(av_write_trailer(m_pMuxer), "finishing the file")) {
        return false;
    }
    // avio_flush returns nothing, so the Check after it, with a result of 0, is there to catch a
    // failed write.
    avio_flush(m_pMuxer->pb);
    if (!Check(0, "finishing the file") || !StoreItems()) {
        return false;
    }
    // Not before StoreItems, which still reads the codec's padding and frame size.
    AbandonStream();
    return true;
}

bool CMp4Core::StoreItems()
{
    std::vector<std::pair<std::string, std::string>> items;
    if (IsM4a() && !m_settings.fileIdText.empty()) {
        items.emplace_back(kMp4FileIdItem, m_settings.fileIdText);
    }
    if (m_settings.eCodec == Mp4Codec::AacM4a && m_settings.bExactLength) {
        const auto nPriming = static_cast<uint32_t>(m_pCodec->initial_padding);
        const uint64_t nLength = FramesTaken();
        // Needs the drained encoder's final packet count. With 4 packets of 1024, 1024 priming and
        // 3000 samples of audio, the padding is 4096 - 1024 - 3000 = 72.
        const uint64_t nCoded = m_nPackets * static_cast<uint64_t>(m_pCodec->frame_size);
        const auto nPadding = static_cast<uint32_t>(nCoded - nPriming - nLength);
        items.emplace_back(kMp4GaplessItem, GaplessItemText(nPriming, nPadding, nLength));
    }
    // With no items the file is left as the muxer wrote it, and that counts as success.
    return items.empty() || StoreMp4Items(Output(), items) ||
           Fail(CodecFailure::Metadata, "the file's metadata items could not be added or read back");
}

bool CMp4Core::SendFrame(bool bEnd)
{
    int nResult = 0;
    if (bEnd) {
        // A null frame tells the encoder that no more input comes, so it gives out the packets it
        // held back.
        nResult = avcodec_send_frame(m_pCodec, nullptr);
    } else {
        m_pFrame->nb_samples = m_nFilled;
        // Frames of 1024 samples get the timestamps 0, 1024, 2048 and so on.
        m_pFrame->pts = m_llNextPts;
        m_llNextPts += m_nFilled;
        m_nFilled = 0;
        nResult = avcodec_send_frame(m_pCodec, m_pFrame);
    }
    // Packets are taken out after every send, so the encoder has room for the next frame.
    return Check(nResult, "encoding") && WritePackets();
}

bool CMp4Core::WritePackets()
{
    for (;;) {
        const int nResult = avcodec_receive_packet(m_pCodec, m_pPacket);
        // Neither is a failure: the encoder either wants more input or, after the end signal, has
        // given out everything.
        if (nResult == AVERROR(EAGAIN) || nResult == AVERROR_EOF) {
            return true;
        }
        if (!Check(nResult, "encoding")) {
            return false;
        }
        ++m_nPackets;
        av_packet_rescale_ts(m_pPacket, m_pCodec->time_base, m_pStream->time_base);
        m_pPacket->stream_index = m_pStream->index;
        // Takes over the packet's data and leaves the packet blank, so the loop can use it again
        // without an unref.
        if (!Check(av_interleaved_write_frame(m_pMuxer, m_pPacket), "writing the file")) {
            return false;
        }
    }
}
