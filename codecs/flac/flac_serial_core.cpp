/*
 * Feeds interleaved PCM of any length to one libFLAC encoder and passes the bytes it produces to
 * the output. Write cuts its input into whole frames, holding the bytes of an incomplete one in
 * m_partial until the next call, and EncodeFrames widens them a block at a time into m_samples.
 * libFLAC answers through the static callbacks, which share m_nPosition and m_nAppended to tell
 * appending from going back over the header. Start must succeed before Write or Finish is called.
 */
#include "codecs/flac/flac_serial_core.h"

#include <algorithm>
#include <cstring>

#include "codecs/flac/flac_libflac_settings.h"
#include "codecs/flac/flac_pcm.h"

// The encoder may come back null here; Start reports that. A frame is one sample of every channel,
// so 24-bit stereo gives 2 * 3 = 6 bytes.
CFlacSerialCore::CFlacSerialCore(const FlacEncoderConfig &config, CFlacMetadataCopy &metadata, CFlacOutput &output,
                                 CFlacEncodeError &error)
    : m_config(config), m_metadata(metadata), m_output(output), m_error(error), m_pEncoder(FLAC__stream_encoder_new()),
      m_cbFrame(config.nChannels * (config.nBitsPerSample / 8))
{}

// Deleting an unfinished libFLAC encoder may still try to write; an abandoned stream gets nothing more.
CFlacSerialCore::~CFlacSerialCore()
{
    // WriteCallback reads this flag while the delete below runs, so it has to be set first.
    m_bAbandoned = true;
    if (m_pEncoder != nullptr) {
        FLAC__stream_encoder_delete(m_pEncoder);
    }
}

bool CFlacSerialCore::Start()
{
    if (m_pEncoder == nullptr) {
        m_error.Set(EFlacEncodeError::OutOfMemory, "out of memory for a FLAC encoder");
        return false;
    }
    // Settings go in before the init call, since libFLAC refuses them afterwards. If one is
    // refused, init is skipped and the status is not OK, so both cases end in the branch below.
    const bool bSet = ApplyFrameSettings(m_pEncoder, m_config) && ApplyHeaderSettings(m_pEncoder, m_config, m_metadata);
    const FLAC__StreamEncoderInitStatus status =
        bSet ? FLAC__stream_encoder_init_stream(m_pEncoder, &WriteCallback, &SeekCallback, &TellCallback, nullptr, this)
             : FLAC__STREAM_ENCODER_INIT_STATUS_ALREADY_INITIALIZED;
    if (status != FLAC__STREAM_ENCODER_INIT_STATUS_OK) {
        // A header write that failed has already said why (Set keeps the first failure).
        m_error.Set(EFlacEncodeError::InvalidConfig, DescribeRefusal(status));
        return false;
    }
    // Read back after init, when libFLAC has settled the block size. EncodeFrames widens no more
    // than this at once, so m_samples need not grow later.
    m_nChunkFrames = FLAC__stream_encoder_get_blocksize(m_pEncoder);
    m_samples.resize(m_nChunkFrames * m_config.nChannels);
    return true;
}

bool CFlacSerialCore::Write(const uint8_t *pb, size_t cb)
{
    if (!CompleteFrame(pb, cb)) {
        return false;
    }
    // CompleteFrame may have used up the call with the frame still incomplete. Going on would set
    // m_cbPartial to 0 and lose those bytes.
    if (cb == 0) {
        return true;
    }
    const size_t nFrames = cb / m_cbFrame;
    if (!EncodeFrames(pb, nFrames)) {
        return false;
    }
    // With 4-byte frames, 10 bytes give 2 frames and keep 2 bytes; a next call of 7 bytes spends 2
    // on the split frame, encodes 1 more and keeps 1.
    m_cbPartial = cb - nFrames * m_cbFrame;
    std::memcpy(m_partial, pb + nFrames * m_cbFrame, m_cbPartial);
    return true;
}

// A frame begun in an earlier call is completed from the front of this one;
// what is left of the call (nothing, if the frame is still incomplete) starts on a whole frame.
bool CFlacSerialCore::CompleteFrame(const uint8_t *&pb, size_t &cb)
{
    if (m_cbPartial == 0) {
        return true;
    }
    const size_t cbTake = std::min(cb, m_cbFrame - m_cbPartial);
    std::memcpy(m_partial + m_cbPartial, pb, cbTake);
    m_cbPartial += cbTake;
    pb += cbTake;
    cb -= cbTake;
    if (m_cbPartial < m_cbFrame) {
        return true;
    }
    m_cbPartial = 0;
    return EncodeFrames(m_partial, 1);
}

bool CFlacSerialCore::EncodeFrames(const uint8_t *pb, size_t nFrames)
{
    const uint32_t cbSample = m_config.nBitsPerSample / 8;
    while (nFrames > 0) {
        // With a block size of 4096, 10000 frames go in as 4096, 4096 and 1808.
        const size_t n = std::min(nFrames, m_nChunkFrames);
        WidenPcm(pb, n * m_config.nChannels, cbSample, m_samples.data());
        if (!FLAC__stream_encoder_process_interleaved(m_pEncoder, m_samples.data(), static_cast<uint32_t>(n))) {
            return Failed("libFLAC failed to encode");
        }
        pb += n * m_cbFrame;
        nFrames -= n;
    }
    return true;
}

// A trailing part of a frame is not audio: it is dropped, as libFLAC takes whole frames only.
bool CFlacSerialCore::Finish()
{
    m_cbPartial = 0;
    if (!FLAC__stream_encoder_finish(m_pEncoder)) {
        return Failed("libFLAC failed to complete the stream");
    }
    return true;
}

// A failed write has already recorded why; otherwise libFLAC says what went wrong.
bool CFlacSerialCore::Failed(const char *pszWhat)
{
    m_error.Set(EFlacEncodeError::Encoder, std::string(pszWhat) + ": " + DescribeEncoderState(m_pEncoder));
    return false;
}

FLAC__StreamEncoderWriteStatus CFlacSerialCore::WriteCallback(const FLAC__StreamEncoder *, const FLAC__byte buffer[],
                                                              size_t bytes, uint32_t, uint32_t, void *client_data)
{
    auto *pSelf = static_cast<CFlacSerialCore *>(client_data);
    if (pSelf->m_bAbandoned) {
        return FLAC__STREAM_ENCODER_WRITE_STATUS_FATAL_ERROR;
    }
    // The two counts differ only after libFLAC has sought back, which is when bytes already in the
    // output are replaced.
    const bool bAppend = pSelf->m_nPosition == pSelf->m_nAppended;
    const int nErrno =
        bAppend ? pSelf->m_output.Append(buffer, bytes) : pSelf->m_output.Overwrite(pSelf->m_nPosition, buffer, bytes);
    if (nErrno != 0) {
        pSelf->m_error.SetWriteFailure(nErrno);
        return FLAC__STREAM_ENCODER_WRITE_STATUS_FATAL_ERROR;
    }
    pSelf->m_nPosition += bytes;
    pSelf->m_nAppended = std::max(pSelf->m_nAppended, pSelf->m_nPosition);
    return FLAC__STREAM_ENCODER_WRITE_STATUS_OK;
}

FLAC__StreamEncoderSeekStatus CFlacSerialCore::SeekCallback(const FLAC__StreamEncoder *,
                                                            FLAC__uint64 absolute_byte_offset, void *client_data)
{
    auto *pSelf = static_cast<CFlacSerialCore *>(client_data);
    // Unlike an error, this answer lets libFLAC finish the stream and leave the header as first
    // written.
    if (!pSelf->m_output.CanOverwrite()) {
        return FLAC__STREAM_ENCODER_SEEK_STATUS_UNSUPPORTED;
    }
    if (absolute_byte_offset > pSelf->m_nAppended) {
        return FLAC__STREAM_ENCODER_SEEK_STATUS_ERROR;
    }
    pSelf->m_nPosition = absolute_byte_offset;
    return FLAC__STREAM_ENCODER_SEEK_STATUS_OK;
}

FLAC__StreamEncoderTellStatus CFlacSerialCore::TellCallback(const FLAC__StreamEncoder *,
                                                            FLAC__uint64 *absolute_byte_offset, void *client_data)
{
    const auto *pSelf = static_cast<const CFlacSerialCore *>(client_data);
    *absolute_byte_offset = pSelf->m_nPosition;
    return FLAC__STREAM_ENCODER_TELL_STATUS_OK;
}
