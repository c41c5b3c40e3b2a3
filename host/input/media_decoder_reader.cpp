/*
 * Decodes audio through FFmpeg and delivers interleaved samples in one of three kinds: 16-bit,
 * 32-bit or float. Open builds a chain of descriptor callbacks, container, decoder and converter,
 * each step relying on the one before. Read then pulls from the far end: DecodeMore feeds packets
 * until a frame comes out, ConvertFrame stores it in m_converted, and Read copies from there,
 * keeping leftovers for the next call. Failures collect in m_error. Log lines reach the right
 * reader through a thread-local pointer that the public entry points set for their duration.
 */
#include "host/input/media_decoder_reader.h"

#include <unistd.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/avstring.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>

namespace {

constexpr int kIoBufferSize = 1 << 16;

// FFmpeg's read callback. End of file must be reported as AVERROR_EOF, not as 0, and a read
// interrupted by a signal is simply repeated.
int ReadPacket(void *pOpaque, uint8_t *pBuffer, int cbBuffer)
{
    const int fd = *static_cast<int *>(pOpaque);
    for (;;) {
        const ssize_t n = read(fd, pBuffer, static_cast<size_t>(cbBuffer));
        if (n < 0 && errno == EINTR) {
            continue;
        }
        return n > 0 ? static_cast<int>(n) : (n == 0 ? AVERROR_EOF : AVERROR(errno));
    }
}

int64_t Seek(void *pOpaque, int64_t llOffset, int nWhence)
{
    const int fd = *static_cast<int *>(pOpaque);
    // FFmpeg asks for the size through the whence argument. It is measured by seeking to the end,
    // and the old position is restored so that the next ReadPacket continues where it was.
    if (nWhence == AVSEEK_SIZE) {
        const off_t here = lseek(fd, 0, SEEK_CUR);
        const off_t end = lseek(fd, 0, SEEK_END);
        lseek(fd, here, SEEK_SET);
        return end;
    }
    // AVSEEK_FORCE is a flag FFmpeg may add to the whence value; lseek does not know it, so it is
    // masked out.
    return lseek(fd, static_cast<off_t>(llOffset), nWhence & ~AVSEEK_FORCE);
}

std::string AvErrorText(int nError)
{
    std::array<char, AV_ERROR_MAX_STRING_SIZE> text{};
    av_strerror(nError, text.data(), text.size());
    return text.data();
}

struct CChannelEntry {
    AVChannel channel;
    EChannelPosition position;
};
// Covers each EChannelPosition except Mono and Unknown. A channel absent from this table becomes
// Unknown in PositionOf, and WaveChannelMask then gives 0 for the whole layout.
constexpr std::array<CChannelEntry, 18> kChannels = {{
    {AV_CHAN_FRONT_LEFT, EChannelPosition::FrontLeft},
    {AV_CHAN_FRONT_RIGHT, EChannelPosition::FrontRight},
    {AV_CHAN_FRONT_CENTER, EChannelPosition::FrontCentre},
    {AV_CHAN_LOW_FREQUENCY, EChannelPosition::LowFrequency},
    {AV_CHAN_BACK_LEFT, EChannelPosition::BackLeft},
    {AV_CHAN_BACK_RIGHT, EChannelPosition::BackRight},
    {AV_CHAN_FRONT_LEFT_OF_CENTER, EChannelPosition::FrontLeftOfCentre},
    {AV_CHAN_FRONT_RIGHT_OF_CENTER, EChannelPosition::FrontRightOfCentre},
    {AV_CHAN_BACK_CENTER, EChannelPosition::BackCentre},
    {AV_CHAN_SIDE_LEFT, EChannelPosition::SideLeft},
    {AV_CHAN_SIDE_RIGHT, EChannelPosition::SideRight},
    {AV_CHAN_TOP_CENTER, EChannelPosition::TopCentre},
    {AV_CHAN_TOP_FRONT_LEFT, EChannelPosition::TopFrontLeft},
    {AV_CHAN_TOP_FRONT_CENTER, EChannelPosition::TopFrontCentre},
    {AV_CHAN_TOP_FRONT_RIGHT, EChannelPosition::TopFrontRight},
    {AV_CHAN_TOP_BACK_LEFT, EChannelPosition::TopBackLeft},
    {AV_CHAN_TOP_BACK_CENTER, EChannelPosition::TopBackCentre},
    {AV_CHAN_TOP_BACK_RIGHT, EChannelPosition::TopBackRight},
}};

EChannelPosition PositionOf(AVChannel channel)
{
    for (const CChannelEntry &entry : kChannels) {
        if (entry.channel == channel) {
            return entry.position;
        }
    }
    return EChannelPosition::Unknown;
}

// FFmpeg's names of containers, as quarnel names them.
struct CContainerName {
    const char *pszFfmpeg;
    const char *pszName;
};
// The left side is compared with FFmpeg's complete, comma-separated name, so an entry stops
// matching if that list differs in any way.
constexpr std::array<CContainerName, 4> kContainerNames = {{
    {"mov,mp4,m4a,3gp,3g2,mj2", "mp4"},
    {"matroska,webm", "matroska"},
    {"aac", "adts"},
    {"wv", "wavpack"},
}};

// FFmpeg's generic metadata names whose fields --tag names otherwise.
struct CMetadataName {
    const char *pszFfmpeg;
    const char *pszName;
};
constexpr std::array<CMetadataName, 3> kMetadataNames = {{
    {"album_artist", "ALBUMARTIST"},
    {"track", "TRACKNUMBER"},
    {"disc", "DISCNUMBER"},
}};

// The match ignores case; a key that is not in the table passes through unchanged.
std::string FieldName(const char *pszKey)
{
    for (const CMetadataName &name : kMetadataNames) {
        if (av_strcasecmp(pszKey, name.pszFfmpeg) == 0) {
            return name.pszName;
        }
    }
    return pszKey;
}

// The reader whose FFmpeg calls run on this thread: FFmpeg's log lines are its
// messages. (Audio decoders log from the calling thread.)
thread_local CMediaDecoderReader *t_pLoggingReader = nullptr;

// Saves the previous reader and puts it back on destruction, so scopes can nest on one thread and
// no pointer to a reader remains after its call ends.
class CLogScope {
public:
    explicit CLogScope(CMediaDecoderReader *pReader) : m_pOuter(t_pLoggingReader) { t_pLoggingReader = pReader; }
    ~CLogScope() { t_pLoggingReader = m_pOuter; }
    CLogScope(const CLogScope &) = delete;
    CLogScope &operator=(const CLogScope &) = delete;

private:
    CMediaDecoderReader *m_pOuter;
};

// Instead of FFmpeg's printing on stderr: warnings and errors go to the reader,
// without FFmpeg's "[demuxer @ 0x...]" prefix; the rest is dropped.
void LogToReader(void *, int nLevel, const char *pszFormat, va_list args)
{
    // FFmpeg's levels grow with verbosity, so a larger number than AV_LOG_WARNING means a less
    // important line. Text logged on a thread without an active CLogScope has no reader to go to
    // and is dropped.
    if (nLevel > AV_LOG_WARNING || t_pLoggingReader == nullptr) {
        return;
    }
    std::array<char, 1024> text{};
    std::vsnprintf(text.data(), text.size(), pszFormat, args);
    t_pLoggingReader->TakeLogText(text.data());
}

} // namespace

void CMediaDecoderReader::TakeLogText(const char *pszText)
{
    m_logLine += pszText;
    // FFmpeg may build one line from several log calls, so text is held until a newline arrives:
    // "Header " followed by "missing\n" becomes the single message "FFmpeg: Header missing". A
    // lone newline gives no message.
    if (m_logLine.empty() || m_logLine.back() != '\n') {
        return;
    }
    m_logLine.pop_back();
    if (!m_logLine.empty()) {
        AddDecoderMessage("FFmpeg: " + m_logLine);
    }
    m_logLine.clear();
}

CMediaDecoderReader::~CMediaDecoderReader()
{
    // Closing the decoder and container can still log, so the scope covers the teardown. The
    // FFmpeg free functions accept null pointers, which lets this run after an Open that stopped
    // halfway.
    const CLogScope scope(this);
    av_frame_free(&m_pFrame);
    av_packet_free(&m_pPacket);
    swr_free(&m_pSwr);
    avcodec_free_context(&m_pCodec);
    avformat_close_input(&m_pFormat);
    // avformat_close_input leaves a caller-supplied I/O context alone, so it is freed here, after
    // the container that uses it. The buffer is taken from the context because FFmpeg may have
    // replaced the one first allocated.
    if (m_pIo != nullptr) {
        av_freep(&m_pIo->buffer);
        avio_context_free(&m_pIo);
    }
    if (m_fd >= 0) {
        close(m_fd);
    }
}

// Returns false in every case, so callers can record the error and leave in one statement. An
// nError of 0 means there is no FFmpeg code to explain.
bool CMediaDecoderReader::Failed(const std::string &what, int nError)
{
    m_error = what + (nError != 0 ? " (" + AvErrorText(nError) + ")" : std::string());
    return false;
}

bool CMediaDecoderReader::Open(int fd)
{
    const CLogScope scope(this);
    // Stored before anything can fail: from here the destructor closes the descriptor, including
    // when Open returns false.
    m_fd = fd;
    m_pPacket = av_packet_alloc();
    m_pFrame = av_frame_alloc();
    if (m_pPacket == nullptr || m_pFrame == nullptr) {
        return Failed("out of memory", 0);
    }
    if (!OpenContainer() || !OpenDecoder()) {
        return false;
    }
    const AVStream *pStream = m_pFormat->streams[m_nStream];
    m_format.nRate = m_pCodec->sample_rate;
    m_format.nChannels = m_pCodec->ch_layout.nb_channels;
    // An unknown duration is negative in FFmpeg and leaves nFrames as it was. Otherwise stream
    // ticks are converted to frames: 500 ticks of 1/1000 s at 48000 Hz give 24000.
    if (pStream->duration > 0) {
        m_format.nFrames = av_rescale_q(pStream->duration, pStream->time_base, AVRational{1, m_format.nRate});
    }
    // DescribeSamples must precede OpenConverter, which picks its output format from m_kind.
    DescribeSamples();
    ReadPositions();
    return OpenConverter();
}

bool CMediaDecoderReader::OpenContainer()
{
    auto *pBuffer = static_cast<uint8_t *>(av_malloc(kIoBufferSize));
    // The callbacks get the address of m_fd, so this object must stay at the same address while
    // the context exists.
    m_pIo =
        pBuffer != nullptr ? avio_alloc_context(pBuffer, kIoBufferSize, 0, &m_fd, ReadPacket, nullptr, Seek) : nullptr;
    m_pFormat = avformat_alloc_context();
    if (m_pIo == nullptr || m_pFormat == nullptr) {
        av_free(pBuffer);
        return Failed("out of memory", 0);
    }
    // Set before avformat_open_input, which gets no file name and therefore reads through the
    // callbacks. If that call fails, it frees the format context and sets m_pFormat to null.
    m_pFormat->pb = m_pIo;
    int nError = avformat_open_input(&m_pFormat, nullptr, nullptr, nullptr);
    if (nError < 0) {
        return Failed("not a format FFmpeg reads either", nError);
    }
    if ((nError = avformat_find_stream_info(m_pFormat, nullptr)) < 0) {
        return Failed("the container's streams cannot be read", nError);
    }
    m_nStream = av_find_best_stream(m_pFormat, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
    return m_nStream >= 0 ? true : Failed("the file holds no audio stream that can be decoded", m_nStream);
}

bool CMediaDecoderReader::OpenDecoder()
{
    const AVCodecParameters *pParameters = m_pFormat->streams[m_nStream]->codecpar;
    const AVCodec *pDecoder = avcodec_find_decoder(pParameters->codec_id);
    if (pDecoder == nullptr) {
        return Failed(std::string("no decoder for ") + avcodec_get_name(pParameters->codec_id), 0);
    }
    m_pCodec = avcodec_alloc_context3(pDecoder);
    if (m_pCodec == nullptr) {
        return Failed("out of memory", 0);
    }
    int nError = avcodec_parameters_to_context(m_pCodec, pParameters);
    if (nError >= 0) {
        nError = avcodec_open2(m_pCodec, pDecoder, nullptr);
    }
    if (nError < 0) {
        return Failed(std::string("the ") + pDecoder->name + " decoder cannot be opened", nError);
    }
    if (m_pCodec->sample_rate <= 0 || m_pCodec->ch_layout.nb_channels <= 0) {
        return Failed("the stream gives no channel count or sample rate", 0);
    }
    // Only the channel count is known here, so FFmpeg's default layout for that count is assumed.
    // The count is saved first because av_channel_layout_uninit clears it.
    if (m_pCodec->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC) {
        const int nChannels = m_pCodec->ch_layout.nb_channels;
        av_channel_layout_uninit(&m_pCodec->ch_layout);
        av_channel_layout_default(&m_pCodec->ch_layout, nChannels);
    }
    return true;
}

void CMediaDecoderReader::DescribeSamples()
{
    const AVCodecDescriptor *pDescriptor = avcodec_descriptor_get(m_pCodec->codec_id);
    // Codecs that may be lossless as well (WavPack, DTS) keep their precision.
    m_bLossy = pDescriptor != nullptr && (pDescriptor->props & AV_CODEC_PROP_LOSSY) != 0 &&
               (pDescriptor->props & AV_CODEC_PROP_LOSSLESS) == 0;
    // Planar formats are folded into their packed equivalents, so one case serves both. 8-bit
    // samples are delivered as Int16 while nBits still reports 8.
    switch (av_get_packed_sample_fmt(m_pCodec->sample_fmt)) {
    case AV_SAMPLE_FMT_U8:
        m_format.nBits = 8;
        m_kind = ESampleKind::Int16;
        break;
    case AV_SAMPLE_FMT_S16:
        m_format.nBits = 16;
        m_kind = ESampleKind::Int16;
        break;
    case AV_SAMPLE_FMT_S32:
    case AV_SAMPLE_FMT_S64:
        // A raw depth of 17 to 24 bits is reported as 24: a 20-bit source gives 24. An unset depth
        // (0) gives 32.
        m_format.nBits = m_pCodec->bits_per_raw_sample > 16 && m_pCodec->bits_per_raw_sample <= 24 ? 24 : 32;
        m_kind = ESampleKind::Int32;
        break;
    default:
        // Float and double formats both end here and are delivered as float. For a lossy codec
        // nBits is 16, although the samples stay float.
        m_format.bFloat = true;
        m_format.nBits = m_bLossy ? 16 : 32;
        m_kind = ESampleKind::Float;
        break;
    }
}

void CMediaDecoderReader::ReadPositions()
{
    const AVChannelLayout &layout = m_pCodec->ch_layout;
    // FFmpeg describes mono as front centre; going through WaveChannelOrder yields Mono instead.
    // Layouts outside FFmpeg's native order also get the positions implied by their count.
    if (layout.order != AV_CHANNEL_ORDER_NATIVE || layout.nb_channels == 1) {
        m_format.positions = WaveChannelOrder(layout.nb_channels);
        return;
    }
    for (unsigned i = 0; i < static_cast<unsigned>(layout.nb_channels); ++i) {
        m_format.positions.push_back(PositionOf(av_channel_layout_channel_from_index(&layout, i)));
    }
}

bool CMediaDecoderReader::OpenConverter()
{
    const AVSampleFormat target = m_kind == ESampleKind::Int16   ? AV_SAMPLE_FMT_S16
                                  : m_kind == ESampleKind::Int32 ? AV_SAMPLE_FMT_S32
                                                                 : AV_SAMPLE_FMT_FLT;
    // Input and output share layout and rate, so only the sample type and the planar or
    // interleaved arrangement change. Without resampling, a frame converts to as many samples as
    // it holds.
    const int nError =
        swr_alloc_set_opts2(&m_pSwr, &m_pCodec->ch_layout, target, m_pCodec->sample_rate, &m_pCodec->ch_layout,
                            m_pCodec->sample_fmt, m_pCodec->sample_rate, 0, nullptr);
    if (nError < 0 || swr_init(m_pSwr) < 0) {
        return Failed("the sample format cannot be converted", nError);
    }
    return true;
}

int64_t CMediaDecoderReader::Read(void *pDest, int64_t nFrames)
{
    const CLogScope scope(this);
    const size_t cbFrame = BytesPerFrame();
    auto *pOut = static_cast<uint8_t *>(pDest);
    int64_t nDone = 0;
    while (nDone < nFrames) {
        // Decodes only once the buffer is used up, since ConvertFrame overwrites it. If a frame
        // holds 1024 samples and the caller wants 1000, the other 24 stay for the next call. An
        // empty conversion just leads to another round.
        if (m_cbConsumed == m_converted.size() && !DecodeMore()) {
            break;
        }
        const size_t cbTake = std::min((m_converted.size() - m_cbConsumed) / cbFrame * cbFrame,
                                       static_cast<size_t>(nFrames - nDone) * cbFrame);
        std::memcpy(pOut + static_cast<size_t>(nDone) * cbFrame, m_converted.data() + m_cbConsumed, cbTake);
        m_cbConsumed += cbTake;
        nDone += static_cast<int64_t>(cbTake / cbFrame);
    }
    // An error outweighs frames already copied in this call, and m_error is not cleared here, so
    // later calls return -1 as well.
    if (!m_error.empty()) {
        return -1;
    }
    // Separates an input that never produced a frame, which is an error, from the normal end,
    // where 0 is returned.
    if (nDone == 0 && m_nFramesDecoded == 0) {
        m_error = "no audio could be decoded from it";
        return -1;
    }
    return nDone;
}

bool CMediaDecoderReader::DecodeMore()
{
    while (!m_bEnded) {
        // Frames are drained before a new packet is read, because one packet can yield several.
        // EAGAIN means the decoder wants input, so the send further down finds room.
        const int nReceived = avcodec_receive_frame(m_pCodec, m_pFrame);
        if (nReceived == 0) {
            return ConvertFrame();
        }
        if (nReceived == AVERROR_EOF) {
            m_bEnded = true;
            break;
        }
        if (nReceived != AVERROR(EAGAIN)) {
            return Failed("decoding failed", nReceived);
        }
        if (m_bFlushing) {
            m_bEnded = true;
            break;
        }
        const int nRead = av_read_frame(m_pFormat, m_pPacket);
        if (nRead == AVERROR_EOF) {
            // A null packet makes the decoder release the frames it still holds back; the loop
            // keeps receiving until it reports the end. Without this the last samples could be
            // lost.
            m_bFlushing = true;
            avcodec_send_packet(m_pCodec, nullptr);
            continue;
        }
        if (nRead < 0) {
            return Failed("reading the file failed", nRead);
        }
        // Packets of other streams, such as cover art, are dropped. The unref follows the send, as
        // the decoder keeps its own reference to what it needs.
        const int nSent = m_pPacket->stream_index == m_nStream ? avcodec_send_packet(m_pCodec, m_pPacket) : 0;
        av_packet_unref(m_pPacket);
        // A packet rejected as invalid data is skipped and decoding goes on with the next one;
        // other send errors end the reading.
        if (nSent < 0 && nSent != AVERROR_INVALIDDATA) {
            return Failed("decoding failed", nSent);
        }
    }
    return false;
}

bool CMediaDecoderReader::ConvertFrame()
{
    const size_t cbFrame = BytesPerFrame();
    const auto nSamples = static_cast<size_t>(m_pFrame->nb_samples);
    // Makes room for the full frame before converting; the resize below then trims to what was
    // produced, because Read takes the vector's size as the amount of valid data. 1024 samples at
    // 4 bytes per frame need 4096 bytes.
    if (m_converted.size() < nSamples * cbFrame) {
        m_converted.resize(nSamples * cbFrame);
    }
    uint8_t *pOut = m_converted.data();
    const int nConverted = swr_convert(m_pSwr, &pOut, m_pFrame->nb_samples,
                                       const_cast<const uint8_t **>(m_pFrame->extended_data), m_pFrame->nb_samples);
    // Only after the conversion, which reads the sample planes this call releases.
    av_frame_unref(m_pFrame);
    if (nConverted < 0) {
        return Failed("the decoded samples cannot be converted", nConverted);
    }
    m_converted.resize(static_cast<size_t>(nConverted) * cbFrame);
    m_cbConsumed = 0;
    m_nFramesDecoded += nConverted;
    return true;
}

// Every entry of the container's metadata, or of the audio stream's where
// the container keeps it there (Ogg).
std::vector<std::pair<std::string, std::string>> CMediaDecoderReader::Tags() const
{
    const AVDictionary *pFormatTags = m_pFormat->metadata;
    // The stream's entries are used only if the container has none; the two sets are never merged.
    const AVDictionary *pTags = av_dict_count(pFormatTags) > 0 ? pFormatTags : m_pFormat->streams[m_nStream]->metadata;
    std::vector<std::pair<std::string, std::string>> tags;
    // An empty key with AV_DICT_IGNORE_SUFFIX matches every entry, and passing the previous one
    // back moves the search on. Entries with empty values are left out.
    for (const AVDictionaryEntry *pEntry = nullptr; (pEntry = av_dict_get(pTags, "", pEntry, AV_DICT_IGNORE_SUFFIX));) {
        if (pEntry->value != nullptr && *pEntry->value != '\0') {
            tags.emplace_back(FieldName(pEntry->key), pEntry->value);
        }
    }
    return tags;
}

CStreamName CMediaDecoderReader::Name() const
{
    CStreamName name;
    const std::string format = m_pFormat->iformat->name;
    // The first name of FFmpeg's list is the default, or the whole string if it has no comma.
    // "mov,mp4,m4a,3gp,3g2,mj2" would give "mov", but the table turns it into "mp4".
    name.container = format.substr(0, format.find(','));
    for (const CContainerName &known : kContainerNames) {
        if (format == known.pszFfmpeg) {
            name.container = known.pszName;
        }
    }
    name.codec = avcodec_get_name(m_pCodec->codec_id);
    const int nRawBits = m_pCodec->bits_per_raw_sample;
    // Lossy codecs report 0. Otherwise the raw depth is preferred: a 20-bit source shows 20 here,
    // while m_format.nBits says 24.
    name.nBits = m_bLossy ? 0 : nRawBits > 0 ? static_cast<unsigned>(nRawBits) : static_cast<unsigned>(m_format.nBits);
    return name;
}

// The module's one entry point (quarnel loads this module only when libsndfile
// cannot read an input): a reader for the descriptor, which it takes over, or
// null with *pError saying why.
extern "C" __attribute__((visibility("default"))) CAudioReader *QuarnelOpenMediaDecoder(int fd, std::string *pError)
{
    // The static initialiser installs the log callback once per process, before the first reader
    // opens anything. The comma expression only supplies a value for it.
    static const bool bLogRouted = (av_log_set_callback(LogToReader), true);
    (void)bLogRouted;
    auto pReader = std::make_unique<CMediaDecoderReader>();
    if (!pReader->Open(fd)) {
        *pError = pReader->Error();
        return nullptr;
    }
    // Ownership leaves as a raw pointer, which OpenMediaDecoder wraps again. On the failure path
    // above, destroying pReader closes the descriptor.
    return pReader.release();
}
