/*
 * Drives a codec's encoder core through the host's interface, making it at Open and passing PCM on
 * until the stream ends. The first failure is kept and blocks further writing and completion. A
 * core is finished once, either completed by WriteLast or abandoned.
 */
#include "host/encoders/codec_core_adapter.h"

#include "codecs/common/encoder_core.h"

CCodecCoreAdapter::CCodecCoreAdapter(CodecCoreMaker pfnMake) : m_pfnMake(pfnMake) {}

CCodecCoreAdapter::~CCodecCoreAdapter() { Abandon(); }

bool CCodecCoreAdapter::Fail(const std::string &text, int nErrno)
{
    if (!m_failure.Failed()) {
        m_failure = {text, nErrno};
    }
    return false;
}

bool CCodecCoreAdapter::CoreFailed()
{
    const CCodecError &error = m_pCore->Error();
    // Only an output failure carries its errno on, so that other errors are not mistaken for a
    // full disk.
    return Fail(error.text, error.eFailure == CodecFailure::Output ? error.nErrno : 0);
}

bool CCodecCoreAdapter::Open(const std::string &path, const CEncoderSetup &setup)
{
    if (m_pCore || m_failure.Failed()) {
        return Fail("the encoder was already opened");
    }
    // Preset for makers that return null without setting the text.
    std::string error = "out of memory for the encoder";
    m_pCore = m_pfnMake(setup, &error);
    if (!m_pCore) {
        return Fail(error);
    }
    return m_pCore->OpenPath(path) || CoreFailed();
}

bool CCodecCoreAdapter::Write(const uint8_t *pb, size_t cb)
{
    if (!m_pCore || m_bEnded || m_failure.Failed()) {
        return Fail("the encoder is not open");
    }
    return m_pCore->Write(pb, cb) || CoreFailed();
}

bool CCodecCoreAdapter::WriteLast()
{
    if (!m_pCore || m_bEnded || m_failure.Failed()) {
        return Fail("the encoder is not open");
    }
    // Set before Finish, so that a failed ending is not followed by a second Finish from Abandon
    // or the destructor.
    m_bEnded = true;
    return m_pCore->Finish(CoreFinish::Complete) || CoreFailed();
}

bool CCodecCoreAdapter::Complete()
{
    if (!m_bEnded || m_failure.Failed()) {
        return Fail("the encoder's stream was not ended");
    }
    m_pCore.reset();
    return true;
}

void CCodecCoreAdapter::Abandon()
{
    if (m_pCore && !m_bEnded) {
        m_pCore->Finish(CoreFinish::Abandon);
    }
    m_pCore.reset();
}
