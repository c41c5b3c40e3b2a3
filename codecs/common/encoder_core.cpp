/*
 * Drives an encode through the states Created, Open and Finished, with Failed reachable from each
 * of them. One of the three open calls checks the settings and starts the stream, Write passes
 * each block through m_unpacker to the codec's EncodeFed, and Finish ends the stream before it
 * closes m_file. What goes wrong is raised through Fail, which leaves the first cause in m_error.
 */
#include "codecs/common/encoder_core.h"

#include <cstring>

bool CEncoderCore::Fail(CodecFailure eFailure, const std::string &text)
{
    if (m_eState == State::Failed) {
        return false;
    }
    m_eState = State::Failed;
    m_error.eFailure = eFailure;
    m_error.nErrno = eFailure == CodecFailure::Output && m_pOutput != nullptr ? m_pOutput->FailureErrno() : 0;
    m_error.text = text;
    return false;
}

bool CEncoderCore::FailUnlessOutput(CodecFailure eFailure, const std::string &text)
{
    if (m_pOutput != nullptr && m_pOutput->WriteFailed()) {
        return Fail(CodecFailure::Output, OutputFailureText(m_pOutput->FailureErrno()));
    }
    return Fail(eFailure, text);
}

bool CEncoderCore::CheckFormat()
{
    const std::string problem = PcmFormatProblem(m_format);
    return problem.empty() || Fail(CodecFailure::Format, std::string(m_pszCodec) + " cannot take " + problem);
}

bool CEncoderCore::OpenPath(const std::string &path)
{
    if (m_eState != State::Created) {
        return Fail(CodecFailure::Order, "the output is already open");
    }
    if (!CheckSettings()) {
        return false;
    }
    if (!m_file.Create(path)) {
        // Fail takes the errno from m_pOutput, which Start has not set on this path; without this
        // line nErrno would stay 0.
        m_pOutput = &m_file;
        return Fail(CodecFailure::Output,
                    "the file could not be created (" + std::string(std::strerror(m_file.FailureErrno())) + ")");
    }
    return Start(m_file);
}

bool CEncoderCore::OpenDescriptor(int fd)
{
    if (m_eState != State::Created) {
        return Fail(CodecFailure::Order, "the output is already open");
    }
    if (!CheckSettings()) {
        return false;
    }
    m_file.Attach(fd);
    return Start(m_file);
}

bool CEncoderCore::OpenOutput(CEncodedOutput &output)
{
    if (m_eState != State::Created) {
        return Fail(CodecFailure::Order, "the output is already open");
    }
    return CheckSettings() && Start(output);
}

bool CEncoderCore::Start(CEncodedOutput &output)
{
    m_pOutput = &output;
    // Set before StartStream runs, because setting Open afterwards would wipe out a Failed state
    // left by a Fail inside it.
    m_eState = State::Open;
    return StartStream();
}

bool CEncoderCore::Write(const void *pv, size_t cb)
{
    if (m_eState == State::Failed) {
        return false;
    }
    if (m_eState != State::Open) {
        return Fail(CodecFailure::Order, "PCM came before the output was opened or after it was finished");
    }
    if (pv == nullptr && cb > 0) {
        return Fail(CodecFailure::Order, "PCM without data");
    }
    m_unpacker.Feed(static_cast<const uint8_t *>(pv), cb);
    if (!EncodeFed()) {
        return false;
    }
    // The unpacker only points into pv, so the bytes of a split frame are copied before the caller
    // gets its buffer back.
    m_unpacker.KeepRest();
    return true;
}

bool CEncoderCore::Finish(CoreFinish eFinish)
{
    if (eFinish == CoreFinish::Abandon) {
        // This runs in any state, so AbandonStream can be called before StartStream or after
        // EndStream.
        AbandonStream();
        m_file.Close();
        m_eState = m_eState == State::Failed ? State::Failed : State::Finished;
        return true;
    }
    if (m_eState == State::Failed) {
        return false;
    }
    if (m_eState != State::Open) {
        return Fail(CodecFailure::Order, "the stream was finished before the output was opened, or twice");
    }
    if (!EndStream() || !CloseOwnFile()) {
        return false;
    }
    m_eState = State::Finished;
    return true;
}

bool CEncoderCore::CloseOwnFile()
{
    // After OpenOutput m_file holds no descriptor and Close returns true; for an attached
    // descriptor Close fails only if a write or cut had failed.
    return m_file.Close() || Fail(CodecFailure::Output, OutputFailureText(m_file.FailureErrno()));
}
