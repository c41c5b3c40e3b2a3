/*
 * Guards the life of one FLAC encode and picks the core that does the work. Open checks the
 * settings, takes its own copies of them and of the metadata, and starts either a parallel or a
 * serial core; Write and Finish then pass straight to that core. Both first go through IsOpen,
 * which combines the state with the shared m_error, so nothing reaches a core after a failure. An
 * object serves for one stream only.
 */
#include "codecs/flac/flac_stream_encoder.h"

#include <new>
#include <string>

#include "codecs/flac/flac_encoder_core.h"
#include "codecs/flac/flac_parallel_core.h"
#include "codecs/flac/flac_serial_core.h"
#include "codecs/flac/flac_stream_header.h"

// Defined here, where CFlacEncoderCore is a complete type: the unique_ptr in the header cannot
// delete a type that is only declared.
CFlacStreamEncoder::CFlacStreamEncoder() = default;

CFlacStreamEncoder::~CFlacStreamEncoder() = default;

bool CFlacStreamEncoder::Open(const FlacEncoderConfig &config, CFlacOutput &output)
{
    if (m_state != EState::Closed) {
        m_error.Set(EFlacEncodeError::State, "the FLAC encoder was already opened");
        return false;
    }
    // Set before anything can fail, so a failed Open leaves the encoder refusing both Write and a
    // second Open. Only the last step moves it to Open.
    m_state = EState::Finished;
    if (!CheckConfig(config)) {
        return false;
    }
    // The cores are handed this member, not the caller's config, as the serial core keeps a
    // reference to it for its whole life.
    m_config = config;
    // The caller's blocks are needed no longer than this call: the encoder works on its copies.
    m_config.metadata.clear();
    try {
        if (!m_metadata.Copy(config.metadata)) {
            m_error.Set(EFlacEncodeError::InvalidConfig, "a FLAC metadata block is missing or cannot be copied");
            return false;
        }
        if (!OpenCore(output)) {
            return false;
        }
    } catch (const std::bad_alloc &) {
        m_pCore.reset();
        m_error.Set(EFlacEncodeError::OutOfMemory, "out of memory for the FLAC encoder");
        return false;
    }
    m_state = EState::Open;
    return true;
}

bool CFlacStreamEncoder::CheckConfig(const FlacEncoderConfig &config)
{
    std::string problem;
    if (config.nChannels < 1 || config.nChannels > 8) {
        problem = "a FLAC stream has 1 to 8 channels, not " + std::to_string(config.nChannels);
    } else if (config.nBitsPerSample != 16 && config.nBitsPerSample != 24) {
        problem = "the FLAC encoder takes 16- or 24-bit samples, not " + std::to_string(config.nBitsPerSample);
    } else if (config.nCompressionLevel > 8) {
        problem = "the FLAC compression level is 0 to 8, not " + std::to_string(config.nCompressionLevel);
    } else if (config.nThreads < 1 || config.nThreads > kMaxThreads) {
        problem = "the FLAC encoder runs on 1 to " + std::to_string(kMaxThreads) + " threads, not " +
                  std::to_string(config.nThreads);
    }
    if (!problem.empty()) {
        m_error.Set(EFlacEncodeError::InvalidConfig, problem);
        return false;
    }
    return true;
}

// Several threads need a header of libFLAC's that says the frames stand alone;
// otherwise, or with one thread, libFLAC encodes the stream itself.
bool CFlacStreamEncoder::OpenCore(CFlacOutput &output)
{
    if (m_config.nThreads > 1) {
        auto pHeader = std::make_unique<CFlacStreamHeader>();
        if (!pHeader->Build(m_config, m_metadata, m_error)) {
            return false;
        }
        // A parallel core takes over the header built here. If the frames depend on each other the
        // header is dropped, and the serial core has libFLAC write its own.
        if (!pHeader->FramesDependOnEachOther()) {
            auto pCore = std::make_unique<CFlacParallelCore>(m_config, std::move(pHeader), output, m_error);
            const bool bStarted = pCore->Start(m_metadata.SeekTable());
            m_pCore = std::move(pCore);
            m_bParallel = true;
            return bStarted;
        }
    }
    auto pCore = std::make_unique<CFlacSerialCore>(m_config, m_metadata, output, m_error);
    const bool bStarted = pCore->Start();
    m_pCore = std::move(pCore);
    return bStarted;
}

bool CFlacStreamEncoder::IsOpen()
{
    // An earlier failure is left as it is; a call made in the wrong state records one of its own.
    if (m_error.Failed()) {
        return false;
    }
    if (m_state != EState::Open) {
        m_error.Set(EFlacEncodeError::State, m_state == EState::Closed ? "the FLAC encoder was not opened"
                                                                       : "the FLAC stream was already finished");
        return false;
    }
    return true;
}

bool CFlacStreamEncoder::Write(const uint8_t *pb, size_t cb) { return IsOpen() && (cb == 0 || m_pCore->Write(pb, cb)); }

bool CFlacStreamEncoder::Finish()
{
    if (!IsOpen()) {
        return false;
    }
    // Changed before the core finishes, so a second Finish is refused even when this one fails.
    m_state = EState::Finished;
    return m_pCore->Finish();
}
