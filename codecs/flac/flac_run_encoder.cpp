/*
 * Encodes one run of PCM at a time as a libFLAC stream of its own, then gives its frames their
 * numbers in the whole stream. EncodePcm feeds libFLAC block by block, and WriteCallback gathers
 * the bytes in m_frames and each frame's start in m_frameStarts. Renumber cuts m_frames at those
 * starts and appends the result to the run. A failure leaves its reason in run.failure. The
 * buffers and the libFLAC encoder are reused, so one object serves one run at a time.
 */
#include "codecs/flac/flac_run_encoder.h"

#include <algorithm>

#include "codecs/flac/flac_frame_renumber.h"
#include "codecs/flac/flac_libflac_settings.h"
#include "codecs/flac/flac_pcm.h"

CFlacRunEncoder::CFlacRunEncoder(const FlacEncoderConfig &config, uint32_t nBlockSize, uint32_t nRunBlocks,
                                 size_t cbMaxRunFrames)
    : m_config(config), m_nBlockSize(nBlockSize), m_pEncoder(FLAC__stream_encoder_new())
{
    m_samples.resize(static_cast<size_t>(nBlockSize) * config.nChannels);
    m_frames.reserve(cbMaxRunFrames);
    // One more than the blocks, for the end mark that Renumber adds.
    m_frameStarts.reserve(nRunBlocks + 1);
}

CFlacRunEncoder::~CFlacRunEncoder()
{
    if (m_pEncoder != nullptr) {
        FLAC__stream_encoder_delete(m_pEncoder);
    }
}

bool CFlacRunEncoder::Encode(FlacRun &run)
{
    // The constructor only stores the pointer, so a failed allocation is reported here, through
    // the run.
    if (m_pEncoder == nullptr) {
        run.failure = "out of memory for a FLAC encoder";
        return false;
    }
    m_frames.clear();
    m_frameStarts.clear();
    return EncodePcm(run) && Renumber(run);
}

// A fresh stream per run: libFLAC keeps nothing of an earlier one, and
// finishing writes the run's last frame.
bool CFlacRunEncoder::EncodePcm(FlacRun &run)
{
    if (!ApplyFrameSettings(m_pEncoder, m_config) ||
        FLAC__stream_encoder_init_stream(m_pEncoder, &WriteCallback, nullptr, nullptr, nullptr, this) !=
            FLAC__STREAM_ENCODER_INIT_STATUS_OK) {
        run.failure = "libFLAC refused to start a run: " + DescribeEncoderState(m_pEncoder);
        // Finishing returns the encoder to its uninitialized state, without which the setters
        // would refuse the next run; the state text is taken first because this resets it.
        FLAC__stream_encoder_finish(m_pEncoder);
        return false;
    }
    const uint32_t cbFrame = m_config.nChannels * (m_config.nBitsPerSample / 8);
    const size_t nFrames = run.pcm.size() / cbFrame;
    bool bOk = true;
    for (size_t at = 0; bOk && at < nFrames; at += m_nBlockSize) {
        // With blocks of 4096, 10000 PCM frames go in as 4096, 4096 and 1808.
        const size_t n = std::min<size_t>(m_nBlockSize, nFrames - at);
        WidenPcm(run.pcm.data() + at * cbFrame, n * m_config.nChannels, m_config.nBitsPerSample / 8, m_samples.data());
        bOk = FLAC__stream_encoder_process_interleaved(m_pEncoder, m_samples.data(), static_cast<uint32_t>(n));
    }
    if (!bOk) {
        run.failure = "libFLAC failed to encode: " + DescribeEncoderState(m_pEncoder);
    }
    // Finish stands first in the test so that it also runs after a failure; its own result counts
    // only if nothing failed before.
    if (!FLAC__stream_encoder_finish(m_pEncoder) && bOk) {
        run.failure = "libFLAC failed to encode the last frame: " + DescribeEncoderState(m_pEncoder);
        bOk = false;
    }
    return bOk;
}

bool CFlacRunEncoder::Renumber(FlacRun &run)
{
    // The end mark closes the last frame: starts 0 and 900 with 1700 bytes gathered give sizes 900
    // and 800.
    m_frameStarts.push_back(m_frames.size());
    for (size_t i = 0; i + 1 < m_frameStarts.size(); ++i) {
        const size_t cbBefore = run.frames.size();
        if (!AppendRenumberedFrame(m_frames.data() + m_frameStarts[i], m_frameStarts[i + 1] - m_frameStarts[i],
                                   run.nFirstFrameNumber + i, run.frames)) {
            run.failure = "cannot number a FLAC frame: the stream is longer than FLAC numbers frames, or libFLAC "
                          "wrote a frame of a variable block size";
            return false;
        }
        // Measured on the output, since a longer coded number makes the frame grow.
        run.frameSizes.push_back(static_cast<uint32_t>(run.frames.size() - cbBefore));
    }
    return true;
}

// Frames arrive in order, numbered from 0, possibly in several pieces each;
// the first piece of frame n comes when n frames have started. Writes without samples are libFLAC's own
// stream header, which the joined stream does not use.
FLAC__StreamEncoderWriteStatus CFlacRunEncoder::WriteCallback(const FLAC__StreamEncoder *, const FLAC__byte buffer[],
                                                              size_t bytes, uint32_t samples, uint32_t current_frame,
                                                              void *client_data)
{
    auto *pSelf = static_cast<CFlacRunEncoder *>(client_data);
    if (samples == 0) {
        return FLAC__STREAM_ENCODER_WRITE_STATUS_OK;
    }
    if (current_frame == pSelf->m_frameStarts.size()) {
        // Kept as an offset, which stays valid when m_frames reallocates.
        pSelf->m_frameStarts.push_back(pSelf->m_frames.size());
    }
    pSelf->m_frames.insert(pSelf->m_frames.end(), buffer, buffer + bytes);
    return FLAC__STREAM_ENCODER_WRITE_STATUS_OK;
}
