#include "codecs/vorbis/vorbis_core.h"

#include <vorbis/vorbisenc.h>

#include <utility>

#include "codecs/common/channel_map.h"
#include "codecs/common/file_id_field.h"
#include "codecs/vorbis/picture_block.h"

namespace {

constexpr float kMinQuality = -1.0f;
constexpr float kMaxQuality = 10.0f;

} // namespace

CVorbisCore::CVorbisCore(CVorbisSettings settings)
    : CEncoderCore(settings.format, "Vorbis"), m_settings(std::move(settings))
{
}

CVorbisCore::~CVorbisCore() { AbandonStream(); }

void CVorbisCore::AbandonStream()
{
    if (m_bCodecReady) {
        ogg_stream_clear(&m_Stream);
        vorbis_block_clear(&m_Block);
        vorbis_dsp_clear(&m_Dsp);
        vorbis_comment_clear(&m_Comment);
        vorbis_info_clear(&m_Info);
        m_bCodecReady = false;
    }
}

bool CVorbisCore::CheckSettings()
{
    if (!CheckFormat()) {
        return false;
    }
    const std::string problem = VorbisChannelOrder(Format(), "Vorbis", m_abOrder);
    if (!problem.empty()) {
        return Fail(CodecFailure::Format, problem);
    }
    if (m_settings.nBitRate == 0 && !(m_settings.fQuality >= kMinQuality && m_settings.fQuality <= kMaxQuality)) {
        return Fail(CodecFailure::Setting, "Vorbis takes a quality from -1 to 10");
    }
    m_Unpacker.SetFormat(Format().nBits, Format().nChannels, m_abOrder);
    return true;
}

bool CVorbisCore::InitCodec()
{
    vorbis_info_init(&m_Info);
    vorbis_comment_init(&m_Comment);
    const int nChannels = static_cast<int>(Format().nChannels);
    const int nRate = static_cast<int>(Format().nRate);
    const long nBitRate = static_cast<long>(m_settings.nBitRate);
    const int nResult = nBitRate == 0 ? vorbis_encode_init_vbr(&m_Info, nChannels, nRate, m_settings.fQuality / 10.0f)
                        : m_settings.bHardLimit ? vorbis_encode_init(&m_Info, nChannels, nRate, nBitRate, nBitRate, nBitRate)
                                                : vorbis_encode_init(&m_Info, nChannels, nRate, -1, nBitRate, -1);
    if (nResult != 0) {
        vorbis_comment_clear(&m_Comment);
        vorbis_info_clear(&m_Info);
        const std::string setting = nBitRate == 0 ? "quality " + std::to_string(m_settings.fQuality)
                                                  : std::to_string(nBitRate / 1000) + " kbit/s";
        return Fail(CodecFailure::Setting, "libvorbisenc has no mode for " + setting + " with " +
                                               std::to_string(nChannels) + " channels at " +
                                               std::to_string(nRate) + " Hz");
    }
    vorbis_analysis_init(&m_Dsp, &m_Info);
    vorbis_block_init(&m_Dsp, &m_Block);
    m_bCodecReady = true;
    return true;
}

bool CVorbisCore::StartStream()
{
    if (!InitCodec()) {
        return false;
    }
    ogg_stream_init(&m_Stream, OggSerialNumber(m_settings.fileIdText));
    return AddComments() && WriteHeaders();
}

bool CVorbisCore::AddComments()
{
    for (const auto &[key, value] : m_settings.tags.comments) {
        vorbis_comment_add_tag(&m_Comment, key.c_str(), value.c_str());
    }
    if (!m_settings.fileIdText.empty()) {
        vorbis_comment_add_tag(&m_Comment, kFileIdField, m_settings.fileIdText.c_str());
    }
    for (const CCodecPicture &picture : m_settings.tags.pictures) {
        const std::string value = PictureCommentValue(picture);
        if (value.empty()) {
            return Fail(CodecFailure::Setting, "a picture is too large for a Vorbis comment");
        }
        vorbis_comment_add_tag(&m_Comment, kPictureCommentKey, value.c_str());
    }
    return true;
}

bool CVorbisCore::WriteHeaders()
{
    ogg_packet identification;
    ogg_packet comments;
    ogg_packet codebooks;
    if (vorbis_analysis_headerout(&m_Dsp, &m_Comment, &identification, &comments, &codebooks) != 0) {
        return Fail(CodecFailure::Encoder, "libvorbis could not make the stream's headers");
    }
    ogg_stream_packetin(&m_Stream, &identification);
    ogg_stream_packetin(&m_Stream, &comments);
    ogg_stream_packetin(&m_Stream, &codebooks);
    // The audio starts on a page of its own.
    return WritePages(true);
}

bool CVorbisCore::EncodeFed()
{
    while (m_Unpacker.FramesLeft() > 0) {
        const uint32_t nWanted = m_Unpacker.FramesLeft() < kChunkFrames
                                     ? static_cast<uint32_t>(m_Unpacker.FramesLeft())
                                     : kChunkFrames;
        float **ppBuffer = vorbis_analysis_buffer(&m_Dsp, static_cast<int>(nWanted));
        const uint32_t nFrames = m_Unpacker.TakePlanar(ppBuffer, nWanted);
        vorbis_analysis_wrote(&m_Dsp, static_cast<int>(nFrames));
        if (!DrainPackets()) {
            return false;
        }
    }
    return true;
}

bool CVorbisCore::EndStream()
{
    vorbis_analysis_wrote(&m_Dsp, 0);
    if (!DrainPackets() || !WritePages(true)) {
        return false;
    }
    AbandonStream();
    return true;
}

bool CVorbisCore::DrainPackets()
{
    while (vorbis_analysis_blockout(&m_Dsp, &m_Block) == 1) {
        vorbis_analysis(&m_Block, nullptr);
        vorbis_bitrate_addblock(&m_Block);
        ogg_packet packet;
        while (vorbis_bitrate_flushpacket(&m_Dsp, &packet) == 1) {
            ogg_stream_packetin(&m_Stream, &packet);
            if (!WritePages(false)) {
                return false;
            }
        }
    }
    return true;
}

bool CVorbisCore::WritePages(bool bFlush)
{
    ogg_page page;
    while (bFlush ? ogg_stream_flush(&m_Stream, &page) != 0 : ogg_stream_pageout(&m_Stream, &page) != 0) {
        if (!Output().Write(page.header, static_cast<size_t>(page.header_len)) ||
            !Output().Write(page.body, static_cast<size_t>(page.body_len))) {
            return FailUnlessOutput(CodecFailure::Output, OutputFailureText(Output().FailureErrno()));
        }
    }
    return true;
}
