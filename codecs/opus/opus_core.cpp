/*
 * Encodes PCM to Ogg Opus with libopusenc, which hands finished pages back through WritePage to
 * the core's output. CheckSettings fixes the channel order and prepares the unpacker; StartStream
 * builds the comments, creates the encoder and applies the rate settings; EncodeFed then passes
 * interleaved float chunks on, and EndStream drains what the encoder still holds. Failures of the
 * output surface inside library calls, so the encoding steps look at both the library's result and
 * the output's own state.
 */
#include "codecs/opus/opus_core.h"

#include <ogg/ogg.h>

#include <algorithm>
#include <cstring>
#include <utility>

#include "codecs/common/channel_map.h"
#include "codecs/common/file_id_field.h"

namespace {

constexpr uint32_t kMinBitRate = 6000;
constexpr uint32_t kMaxBitRatePerChannel = 256000;
constexpr uint32_t kBitRatePerChannel = 64000;
// Where OpusHead keeps the original rate, and how long the packet is at least.
constexpr size_t kHeadRateOffset = 12;
constexpr size_t kHeadMinBytes = 19;

} // namespace

uint32_t DefaultOpusBitRate(uint32_t nChannels, uint32_t nSourceRate)
{
    // Adding 1000 before the division lifts the rate by one kHz, and sources from 44100 Hz up
    // count as 48. Stereo at 44100 Hz gives 128000 * 64 / 64 = 128000; mono at 16000 Hz counts as
    // 17 kHz and gives 64000 * 33 / 64 = 33000. The 32 rounds to nearest.
    const uint32_t nKiloHertz = std::clamp((nSourceRate < 44100 ? nSourceRate : 48000) + 1000, 8000u, 48000u) / 1000;
    return (kBitRatePerChannel * nChannels * (nKiloHertz + 16) + 32) / 64;
}

COpusCore::COpusCore(COpusSettings settings) : CEncoderCore(settings.format, "Opus"), m_settings(std::move(settings))
{
    // Resolved once here, so that later code can compare and store the source rate without
    // treating 0 specially.
    if (m_settings.nSourceRate == 0) {
        m_settings.nSourceRate = m_settings.format.nRate;
    }
}

COpusCore::~COpusCore() { AbandonStream(); }

void COpusCore::AbandonStream()
{
    // Clearing the pointer makes a second call harmless: EndStream calls this after a good drain,
    // and the destructor calls it again.
    if (m_pEncoder != nullptr) {
        ope_encoder_destroy(m_pEncoder);
        m_pEncoder = nullptr;
    }
}

bool COpusCore::CheckSettings()
{
    if (!CheckFormat()) {
        return false;
    }
    const CPcmFormat &format = Format();
    const std::string problem = VorbisChannelOrder(format, "Opus", m_abOrder);
    if (!problem.empty()) {
        return Fail(CodecFailure::Format, problem);
    }
    // The upper limit grows with the channel count, 512000 for stereo, while the lower one stays
    // at 6000 for the whole stream. 0 passes, as it asks for the default.
    const uint32_t nMax = kMaxBitRatePerChannel * format.nChannels;
    if (m_settings.nBitRate != 0 && (m_settings.nBitRate < kMinBitRate || m_settings.nBitRate > nMax)) {
        return Fail(CodecFailure::Setting, "Opus takes " + std::to_string(kMinBitRate / 1000) + " to " +
                                               std::to_string(nMax / 1000) + " kbit/s for " +
                                               std::to_string(format.nChannels) + " channels");
    }
    m_unpacker.SetFormat(format.nBits, format.nChannels, m_abOrder);
    return true;
}

OggOpusComments *COpusCore::MakeComments()
{
    OggOpusComments *pComments = ope_comments_create();
    int nResult = pComments != nullptr ? OPE_OK : OPE_ALLOC_FAIL;
    for (const auto &[key, value] : m_settings.tags.comments) {
        // Once a call has failed, nResult keeps that first error and the remaining additions are
        // skipped, so the checks at the end report the cause.
        nResult = nResult == OPE_OK ? ope_comments_add(pComments, key.c_str(), value.c_str()) : nResult;
    }
    if (nResult == OPE_OK && !m_settings.fileIdText.empty()) {
        nResult = ope_comments_add(pComments, kFileIdField, m_settings.fileIdText.c_str());
    }
    // libopusenc reads the type and size of the image itself (PNG, JPEG or GIF).
    for (const CCodecPicture &picture : m_settings.tags.pictures) {
        if (nResult == OPE_OK) {
            nResult = ope_comments_add_picture_from_memory(
                pComments, reinterpret_cast<const char *>(picture.data.data()), picture.data.size(),
                static_cast<int>(picture.nType), picture.description.c_str());
        }
    }
    // An unusable image is the caller's input, so it is reported as a setting and not as an
    // encoder failure.
    if (nResult == OPE_INVALID_PICTURE) {
        ope_comments_destroy(pComments);
        Fail(CodecFailure::Setting, "a picture is not a PNG, JPEG or GIF image that an Opus comment can hold");
        return nullptr;
    }
    if (nResult != OPE_OK) {
        ope_comments_destroy(pComments);
        FailWith(nResult, "adding the comments");
        return nullptr;
    }
    // The caller owns the returned comments and must destroy them.
    return pComments;
}

bool COpusCore::StartStream()
{
    OggOpusComments *pComments = MakeComments();
    if (pComments == nullptr) {
        return false;
    }
    const CPcmFormat &format = Format();
    static const OpusEncCallbacks kCallbacks = {WritePage, ClosePages};
    int nResult = OPE_OK;
    // The core itself is the callbacks' user pointer, so it must stay at the same address while
    // the encoder exists. The argument before the result selects the mapping family.
    m_pEncoder =
        ope_encoder_create_callbacks(&kCallbacks, this, pComments, static_cast<opus_int32>(format.nRate),
                                     static_cast<int>(format.nChannels), format.nChannels <= 2 ? 0 : 1, &nResult);
    // Released whether or not the encoder was created, before the result is looked at.
    ope_comments_destroy(pComments);
    if (nResult == OPE_OK) {
        // The serial number has to be set before the first page is produced, since each page
        // carries it.
        nResult = ope_encoder_ctl(m_pEncoder, OPE_SET_SERIALNO(OggSerialNumber(m_settings.fileIdText)));
    }
    if (nResult != OPE_OK) {
        return FailWith(nResult, "starting the stream");
    }
    return ApplySettings();
}

bool COpusCore::ApplySettings()
{
    const uint32_t nBitRate =
        m_settings.nBitRate != 0 ? m_settings.nBitRate : DefaultOpusBitRate(Format().nChannels, m_settings.nSourceRate);
    const bool bCbr = m_settings.eRateControl == OpusRateControl::Cbr;
    int nResult = ope_encoder_ctl(m_pEncoder, OPUS_SET_BITRATE(static_cast<opus_int32>(nBitRate)));
    if (nResult == OPE_OK) {
        nResult = ope_encoder_ctl(m_pEncoder, OPUS_SET_VBR(bCbr ? 0 : 1));
    }
    // The constraint matters just for variable rates, so constant rate leaves it alone.
    if (nResult == OPE_OK && !bCbr) {
        const bool bConstrained = m_settings.eRateControl == OpusRateControl::ConstrainedVbr;
        nResult = ope_encoder_ctl(m_pEncoder, OPUS_SET_VBR_CONSTRAINT(bConstrained ? 1 : 0));
    }
    // The frame duration that libopusenc checks when it drains the stream is
    // left unset until it is asked for; 20 ms is its default frame.
    if (nResult == OPE_OK) {
        nResult = ope_encoder_ctl(m_pEncoder, OPUS_SET_EXPERT_FRAME_DURATION(OPUS_FRAMESIZE_20_MS));
    }
    return nResult == OPE_OK ||
           Fail(CodecFailure::Setting, std::string("libopusenc refused the settings (") + ope_strerror(nResult) + ")");
}

bool COpusCore::FailWith(int nResult, const char *pszStep)
{
    const std::string text = std::string("libopusenc failed ") + pszStep + " (" + ope_strerror(nResult) + ")";
    // nResult can be OPE_OK here, when the output's failed write alone stopped the caller.
    return FailUnlessOutput(nResult == OPE_ALLOC_FAIL ? CodecFailure::Memory : CodecFailure::Encoder, text);
}

bool COpusCore::SourceRateDiffers() const { return m_settings.nSourceRate != Format().nRate; }

int COpusCore::WritePage(void *pUser, const unsigned char *pb, opus_int32 cb)
{
    auto *pThis = static_cast<COpusCore *>(pUser);
    // The flag is set before the write, so the patch is tried for the first page alone. A nonzero
    // return tells libopusenc that the page was not written.
    if (!pThis->m_bFirstPageWritten) {
        pThis->m_bFirstPageWritten = true;
        if (pThis->SourceRateDiffers()) {
            return pThis->PatchedFirstPage(pb, cb);
        }
    }
    return pThis->Output().Write(pb, static_cast<size_t>(cb)) ? 0 : 1;
}

// libopusenc records the rate it is fed as the original rate: the first
// page, which holds OpusHead alone, is written with the source's rate and its
// checksum made anew.
int COpusCore::PatchedFirstPage(const unsigned char *pb, opus_int32 cb)
{
    std::vector<unsigned char> page(pb, pb + cb);
    // An Ogg page header is 27 bytes plus one length byte per segment, with the segment count in
    // byte 26. A page with a single short packet has its body at 28. A page too short for this
    // puts cbHeader at its end, which the next check refuses.
    const size_t cbHeader = page.size() > 27 ? 27 + size_t{page[26]} : page.size();
    if (cbHeader + kHeadMinBytes > page.size() || std::memcmp(page.data() + cbHeader, "OpusHead", 8) != 0) {
        return 1;
    }
    const uint32_t nRate = m_settings.nSourceRate;
    for (size_t i = 0; i < 4; ++i) {
        // The field is little-endian: 44100 (0xAC44) is stored as 44 AC 00 00.
        page[cbHeader + kHeadRateOffset + i] = static_cast<unsigned char>(nRate >> (8 * i) & 0xFF);
    }
    ogg_page oggPage;
    oggPage.header = page.data();
    oggPage.header_len = static_cast<long>(cbHeader);
    oggPage.body = page.data() + cbHeader;
    oggPage.body_len = static_cast<long>(page.size() - cbHeader);
    // Header and body point into page, so the new checksum lands in the bytes written below. It
    // must come after the rate is patched, or readers would drop the page as damaged.
    ogg_page_checksum_set(&oggPage);
    return Output().Write(page.data(), page.size()) ? 0 : 1;
}

// Nothing is closed here: the output belongs to the core, which still asks it for failures after
// the drain.
int COpusCore::ClosePages(void *) { return 0; }

bool COpusCore::EncodeFed()
{
    while (m_unpacker.FramesLeft() > 0) {
        // At most 1024 frames fit m_afFrames, so 2500 waiting frames go out as 1024, 1024 and 452.
        const uint32_t nFrames = m_unpacker.TakeInterleaved(m_afFrames, kChunkFrames);
        const int nResult = ope_encoder_write_float(m_pEncoder, m_afFrames, static_cast<int>(nFrames));
        if (nResult != OPE_OK || Output().WriteFailed()) {
            return FailWith(nResult, "encoding");
        }
    }
    return true;
}

bool COpusCore::EndStream()
{
    // libopusenc records where the stream ends only in a write: a stream that
    // was never written to would be drained with that end unset.
    int nResult = ope_encoder_write_float(m_pEncoder, m_afFrames, 0);
    // The drain pushes out the last pages through WritePage, so the output is checked again after
    // it. On failure the encoder stays allocated until AbandonStream runs.
    if (nResult == OPE_OK && !Output().WriteFailed()) {
        nResult = ope_encoder_drain(m_pEncoder);
    }
    if (nResult != OPE_OK || Output().WriteFailed()) {
        return FailWith(nResult, "ending the stream");
    }
    AbandonStream();
    return true;
}
