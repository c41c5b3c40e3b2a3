/*
 * Encodes PCM to Vorbis packets and writes them out as Ogg pages. StartStream sets up the codec
 * and the Ogg stream, then writes the headers; EncodeFed passes frames from the unpacker to the
 * analysis; EndStream drains what is left. Both feeding steps go through DrainPackets, which hands
 * finished packets to WritePages. The library structures are members shared by these steps, and
 * m_bCodecReady tells whether they need releasing.
 */
#include "codecs/vorbis/vorbis_core.h"

#include <vorbis/vorbisenc.h>

#include <utility>

#include "codecs/common/channel_map.h"
#include "codecs/common/file_id_field.h"
#include "codecs/vorbis/picture_block.h"

namespace {

constexpr float kMinQuality = -1.0f;
constexpr float kMaxQuality = 10.0f;
constexpr long kBitRateStep = 1000;
constexpr long kHighestBitRate = 2000000;

// Tries a mode on a throwaway vorbis_info, with the same unset limits (-1) as the average setting
// in InitCodec, so the answer fits what a real start would accept.
bool HasManagedMode(int nChannels, int nRate, long nBitRate)
{
    vorbis_info info;
    vorbis_info_init(&info);
    const int nResult = vorbis_encode_setup_managed(&info, nChannels, nRate, -1, nBitRate, -1);
    vorbis_info_clear(&info);
    return nResult == 0;
}

// "it takes 45 to 500 kbit/s there": the managed average bit rates libvorbisenc has
// modes for at the rate and channel count (choosing a mode is cheap).
std::string ManagedBitRatesText(int nChannels, int nRate)
{
    // Zero stands for "nothing found yet", which works because the scan starts at 1000. Only the
    // two ends are kept, so a gap between them would not show in the text.
    long nLowest = 0;
    long nHighest = 0;
    for (long nBitRate = kBitRateStep; nBitRate <= kHighestBitRate; nBitRate += kBitRateStep) {
        if (HasManagedMode(nChannels, nRate, nBitRate)) {
            nLowest = nLowest == 0 ? nBitRate : nLowest;
            nHighest = nBitRate;
        }
    }
    if (nLowest == 0) {
        return "it has no managed bit rate there, only quality modes";
    }
    return "it takes " + std::to_string(nLowest / 1000) + " to " + std::to_string(nHighest / 1000) + " kbit/s there";
}

} // namespace

CVorbisCore::CVorbisCore(CVorbisSettings settings)
    : CEncoderCore(settings.format, "Vorbis"), m_settings(std::move(settings))
{}

// The call is made here because the base destructor could no longer reach this override.
CVorbisCore::~CVorbisCore() { AbandonStream(); }

void CVorbisCore::AbandonStream()
{
    // The flag makes repeated calls harmless, as when the destructor runs after EndStream.
    // Clearing goes from the dependent structures back to m_info, which the analysis state points
    // to.
    if (m_bCodecReady) {
        ogg_stream_clear(&m_stream);
        vorbis_block_clear(&m_block);
        vorbis_dsp_clear(&m_dsp);
        vorbis_comment_clear(&m_comment);
        vorbis_info_clear(&m_info);
        m_bCodecReady = false;
    }
}

bool CVorbisCore::CheckSettings()
{
    if (!CheckFormat()) {
        return false;
    }
    // Fills m_abOrder as well as checking the layout, so it has to run before the unpacker is
    // given that order.
    const std::string problem = VorbisChannelOrder(Format(), "Vorbis", m_abOrder);
    if (!problem.empty()) {
        return Fail(CodecFailure::Format, problem);
    }
    // The negated range test also refuses NaN, for which both comparisons are false. With a bit
    // rate set, the quality is ignored.
    if (m_settings.nBitRate == 0 && !(m_settings.fQuality >= kMinQuality && m_settings.fQuality <= kMaxQuality)) {
        return Fail(CodecFailure::Setting, "Vorbis takes a quality from -1 to 10");
    }
    m_unpacker.SetFormat(Format().nBits, Format().nChannels, m_abOrder);
    return true;
}

bool CVorbisCore::InitCodec()
{
    vorbis_info_init(&m_info);
    vorbis_comment_init(&m_comment);
    const int nChannels = static_cast<int>(Format().nChannels);
    const int nRate = static_cast<int>(Format().nRate);
    const long nBitRate = static_cast<long>(m_settings.nBitRate);
    // The library's quality scale is a tenth of the setting's, so 5 becomes 0.5. The bit rates are
    // passed as maximum, average and minimum, where -1 leaves a limit unset.
    const int nResult = nBitRate == 0 ? vorbis_encode_init_vbr(&m_info, nChannels, nRate, m_settings.fQuality / 10.0f)
                        : m_settings.bHardLimit
                            ? vorbis_encode_init(&m_info, nChannels, nRate, nBitRate, nBitRate, nBitRate)
                            : vorbis_encode_init(&m_info, nChannels, nRate, -1, nBitRate, -1);
    if (nResult != 0) {
        // m_bCodecReady is still false here, so AbandonStream would skip these two; they are
        // cleared on the spot.
        vorbis_comment_clear(&m_comment);
        vorbis_info_clear(&m_info);
        const std::string setting = nBitRate == 0 ? "quality " + std::to_string(m_settings.fQuality)
                                                  : std::to_string(nBitRate / 1000) + " kbit/s";
        // The range is probed with an average rate only, so it is not offered for a hard limit or
        // a quality.
        const bool bAverage = nBitRate != 0 && !m_settings.bHardLimit;
        const std::string taken = bAverage ? "; " + ManagedBitRatesText(nChannels, nRate) : "";
        return Fail(CodecFailure::Setting, "libvorbisenc has no mode for " + setting + " with " +
                                               std::to_string(nChannels) + " channels at " + std::to_string(nRate) +
                                               " Hz" + taken);
    }
    // The analysis state keeps a pointer to m_info and the block one to m_dsp, so this order
    // matters and the members must stay where they are.
    vorbis_analysis_init(&m_dsp, &m_info);
    vorbis_block_init(&m_dsp, &m_block);
    m_bCodecReady = true;
    return true;
}

bool CVorbisCore::StartStream()
{
    if (!InitCodec()) {
        return false;
    }
    ogg_stream_init(&m_stream, OggSerialNumber(m_settings.fileIdText));
    return AddComments() && WriteHeaders();
}

bool CVorbisCore::AddComments()
{
    // Comments have to be complete before WriteHeaders, which turns them into the second header
    // packet.
    for (const auto &[key, value] : m_settings.tags.comments) {
        vorbis_comment_add_tag(&m_comment, key.c_str(), value.c_str());
    }
    if (!m_settings.fileIdText.empty()) {
        vorbis_comment_add_tag(&m_comment, kFileIdField, m_settings.fileIdText.c_str());
    }
    for (const CCodecPicture &picture : m_settings.tags.pictures) {
        const std::string value = PictureCommentValue(picture);
        if (value.empty()) {
            return Fail(CodecFailure::Setting, "a picture is too large for a Vorbis comment");
        }
        // libvorbis copies the text, so the local value may go out of scope.
        vorbis_comment_add_tag(&m_comment, kPictureCommentKey, value.c_str());
    }
    return true;
}

bool CVorbisCore::WriteHeaders()
{
    ogg_packet identification;
    ogg_packet comments;
    ogg_packet codebooks;
    if (vorbis_analysis_headerout(&m_dsp, &m_comment, &identification, &comments, &codebooks) != 0) {
        return Fail(CodecFailure::Encoder, "libvorbis could not make the stream's headers");
    }
    // Vorbis requires this packet order. libogg puts the first packet on a page by itself.
    ogg_stream_packetin(&m_stream, &identification);
    ogg_stream_packetin(&m_stream, &comments);
    ogg_stream_packetin(&m_stream, &codebooks);
    // The audio starts on a page of its own.
    return WritePages(true);
}

bool CVorbisCore::EncodeFed()
{
    // 2500 waiting frames go in as 1024, 1024 and 452. The loop never asks for zero frames, since
    // a count of zero tells libvorbis that the input has ended.
    while (m_unpacker.FramesLeft() > 0) {
        const uint32_t nWanted =
            m_unpacker.FramesLeft() < kChunkFrames ? static_cast<uint32_t>(m_unpacker.FramesLeft()) : kChunkFrames;
        float **ppBuffer = vorbis_analysis_buffer(&m_dsp, static_cast<int>(nWanted));
        const uint32_t nFrames = m_unpacker.TakePlanar(ppBuffer, nWanted);
        vorbis_analysis_wrote(&m_dsp, static_cast<int>(nFrames));
        if (!DrainPackets()) {
            return false;
        }
    }
    return true;
}

bool CVorbisCore::EndStream()
{
    // Zero frames marks the end of the input, which lets the analysis release its last blocks and
    // flag the final packet. The flush below then writes a page that is only partly filled.
    vorbis_analysis_wrote(&m_dsp, 0);
    if (!DrainPackets() || !WritePages(true)) {
        return false;
    }
    AbandonStream();
    return true;
}

bool CVorbisCore::DrainPackets()
{
    while (vorbis_analysis_blockout(&m_dsp, &m_block) == 1) {
        // With no packet given, the result stays in the block for the bitrate manager, which needs
        // it to choose the packet size. Packets are then collected from
        // vorbis_bitrate_flushpacket, in quality mode too.
        vorbis_analysis(&m_block, nullptr);
        vorbis_bitrate_addblock(&m_block);
        ogg_packet packet;
        while (vorbis_bitrate_flushpacket(&m_dsp, &packet) == 1) {
            // libogg copies the packet's bytes, so the block can be reused in the next round.
            ogg_stream_packetin(&m_stream, &packet);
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
    // Flushing forces out whatever is queued, while pageout yields a page only once libogg
    // considers one due, which keeps page overhead low during encoding.
    while (bFlush ? ogg_stream_flush(&m_stream, &page) != 0 : ogg_stream_pageout(&m_stream, &page) != 0) {
        if (!Output().Write(page.header, static_cast<size_t>(page.header_len)) ||
            !Output().Write(page.body, static_cast<size_t>(page.body_len))) {
            return FailUnlessOutput(CodecFailure::Output, OutputFailureText(Output().FailureErrno()));
        }
    }
    return true;
}
