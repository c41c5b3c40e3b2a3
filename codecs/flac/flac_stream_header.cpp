/*
 * Captures the header libFLAC writes at init and later patches it in memory with the totals of the
 * finished stream. Build collects the bytes through WriteCallback and notes where the seek table
 * lies; Complete fills in STREAMINFO and the seek points at fixed offsets; Rewrite puts just those
 * parts over the header already in the output. They must be called in that order, since Complete
 * and Rewrite index into the bytes Build gathered.
 */
#include "codecs/flac/flac_stream_header.h"

#include <FLAC/stream_encoder.h>

#include <algorithm>

#include "codecs/flac/flac_libflac_settings.h"
#include "codecs/flac/flac_metadata_copy.h"

namespace {

// "fLaC", then STREAMINFO: a 4-byte block header and 34 bytes.
constexpr size_t kStreamInfoAt = 8;
constexpr size_t kStreamInfoLength = 34;
// Sample number 8 bytes, stream offset 8, frame samples 2.
constexpr size_t kSeekPointLength = 18;

// Fills from the last byte back, and bits above cb bytes are dropped: 0x012345 in 3 bytes becomes
// 01 23 45.
void PutBigEndian(uint8_t *p, uint64_t nValue, size_t cb)
{
    for (size_t i = cb; i > 0; --i) {
        p[i - 1] = static_cast<uint8_t>(nValue);
        nValue >>= 8;
    }
}

uint64_t GetBigEndian(const uint8_t *p, size_t cb)
{
    uint64_t nValue = 0;
    for (size_t i = 0; i < cb; ++i) {
        nValue = nValue << 8 | p[i];
    }
    return nValue;
}

} // namespace

bool CFlacStreamHeader::Build(const FlacEncoderConfig &config, CFlacMetadataCopy &metadata, CFlacEncodeError &error)
{
    FLAC__StreamEncoder *pEncoder = FLAC__stream_encoder_new();
    if (pEncoder == nullptr) {
        error.Set(EFlacEncodeError::OutOfMemory, "out of memory for a FLAC encoder");
        return false;
    }
    const bool bSet = ApplyFrameSettings(pEncoder, config) && ApplyHeaderSettings(pEncoder, config, metadata);
    // Without seek and tell callbacks libFLAC cannot go back over the header, so m_bytes only
    // grows at its end.
    const FLAC__StreamEncoderInitStatus status =
        bSet ? FLAC__stream_encoder_init_stream(pEncoder, &WriteCallback, nullptr, nullptr, nullptr, this)
             : FLAC__STREAM_ENCODER_INIT_STATUS_ALREADY_INITIALIZED;
    const bool bOk = status == FLAC__STREAM_ENCODER_INIT_STATUS_OK;
    if (bOk) {
        m_nBlockSize = FLAC__stream_encoder_get_blocksize(pEncoder);
        // Mid-side coding applies to two channels only, so the loose setting does not matter for
        // other counts.
        m_bFramesDepend = config.nChannels == 2 && FLAC__stream_encoder_get_do_mid_side_stereo(pEncoder) &&
                          FLAC__stream_encoder_get_loose_mid_side_stereo(pEncoder);
        FindSeekTable();
    } else {
        error.Set(EFlacEncodeError::InvalidConfig, DescribeRefusal(status));
    }
    // Nothing was encoded: finishing writes no frame.
    FLAC__stream_encoder_finish(pEncoder);
    FLAC__stream_encoder_delete(pEncoder);
    return bOk;
}

FLAC__StreamEncoderWriteStatus CFlacStreamHeader::WriteCallback(const FLAC__StreamEncoder *, const FLAC__byte buffer[],
                                                                size_t bytes, uint32_t, uint32_t, void *client_data)
{
    auto *pSelf = static_cast<CFlacStreamHeader *>(client_data);
    pSelf->m_bytes.insert(pSelf->m_bytes.end(), buffer, buffer + bytes);
    return FLAC__STREAM_ENCODER_WRITE_STATUS_OK;
}

void CFlacStreamHeader::FindSeekTable()
{
    // Starts behind the "fLaC" marker. STREAMINFO at 4 is 34 bytes long, so the next block is at 4
    // + 4 + 34 = 42; a seek table there has its points at 46.
    size_t at = 4;
    while (at + 4 <= m_bytes.size()) {
        const uint8_t bType = m_bytes[at] & 0x7F;
        const auto cbBlock = static_cast<size_t>(GetBigEndian(&m_bytes[at + 1], 3));
        if (bType == FLAC__METADATA_TYPE_SEEKTABLE) {
            m_cbSeekTableAt = at + 4;
            m_cbSeekTable = cbBlock;
            return;
        }
        // The top bit marks the last block. It is tested after the type, so a seek table in last
        // place is still found.
        if ((m_bytes[at] & 0x80) != 0) {
            return;
        }
        at += 4 + cbBlock;
    }
}

void CFlacStreamHeader::Complete(const FlacStreamTotals &totals, const FLAC__StreamMetadata_SeekTable *pSeekTable)
{
    uint8_t *pInfo = m_bytes.data() + kStreamInfoAt;
    PutBigEndian(pInfo + 4, totals.cbMinFrame, 3);
    PutBigEndian(pInfo + 7, totals.cbMaxFrame, 3);
    // The sample count's 36 bits share their first byte with the width's last bit.
    pInfo[13] = static_cast<uint8_t>((pInfo[13] & 0xF0) | ((totals.nSamples >> 32) & 0x0F));
    // The low 32 bits; the upper 4 went into byte 13. For 5000000000 samples (0x12A05F200) that
    // byte gets 1 and these four get 2A05F200.
    PutBigEndian(pInfo + 14, totals.nSamples & 0xFFFFFFFF, 4);
    std::copy(totals.md5, totals.md5 + 16, pInfo + 18);
    if (m_cbSeekTableAt == 0 || pSeekTable == nullptr) {
        return;
    }
    // Bounded by the block as well as by the table, so no point is written past the block: 180
    // bytes hold at most 10.
    const size_t nPoints = std::min<size_t>(pSeekTable->num_points, m_cbSeekTable / kSeekPointLength);
    for (size_t i = 0; i < nPoints; ++i) {
        uint8_t *pPoint = m_bytes.data() + m_cbSeekTableAt + i * kSeekPointLength;
        const FLAC__StreamMetadata_SeekPoint &point = pSeekTable->points[i];
        PutBigEndian(pPoint, point.sample_number, 8);
        PutBigEndian(pPoint + 8, point.stream_offset, 8);
        PutBigEndian(pPoint + 16, point.frame_samples, 2);
    }
}

int CFlacStreamHeader::Rewrite(CFlacOutput &output) const
{
    // Covers bytes 8 to 41, the STREAMINFO body without its block header. An error here leaves the
    // seek table untouched.
    const int nErrno = output.Overwrite(kStreamInfoAt, m_bytes.data() + kStreamInfoAt, kStreamInfoLength);
    if (nErrno != 0 || m_cbSeekTableAt == 0) {
        return nErrno;
    }
    return output.Overwrite(m_cbSeekTableAt, m_bytes.data() + m_cbSeekTableAt, m_cbSeekTable);
}
