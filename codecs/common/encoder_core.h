// CEncoderCore: what every encoder core shares. A core is made with its
// settings, opened on an output (a path it creates, a descriptor, or the
// caller's CEncodedOutput), fed interleaved little-endian PCM in blocks of
// any length, and finished: Complete ends the stream and completes the file,
// Abandon stops where it is and leaves the file incomplete, for the caller to
// remove. The first failure sticks: every later call fails with it (Error()).
// A core is used from one thread at a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "codecs/common/codec_error.h"
#include "codecs/common/encoded_output.h"
#include "codecs/common/file_output.h"
#include "codecs/common/pcm_format.h"
#include "codecs/common/pcm_unpacker.h"

enum class CoreFinish { Complete, Abandon };

class CEncoderCore {
public:
    virtual ~CEncoderCore() = default;
    CEncoderCore(const CEncoderCore &) = delete;
    CEncoderCore &operator=(const CEncoderCore &) = delete;

    // Checks the settings, then creates the file (or empties it) and starts the stream.
    bool OpenPath(const std::string &path);
    // The same on fd, which stays open. MP4 output needs it seekable and readable.
    bool OpenDescriptor(int fd);
    // The same on the caller's output, which must outlive the core.
    bool OpenOutput(CEncodedOutput &output);
    bool Write(const void *pv, size_t cb);
    bool Finish(CoreFinish eFinish);

    const CCodecError &Error() const { return m_error; }
    // Frames taken by Write so far.
    uint64_t FramesTaken() const { return m_unpacker.FramesTaken(); }

protected:
    CEncoderCore(const CPcmFormat &format, const char *pszCodec) : m_format(format), m_pszCodec(pszCodec) {}

    // Before anything is created: the settings and the format; fails through Fail.
    virtual bool CheckSettings() = 0;
    virtual bool StartStream() = 0;
    // Encodes every whole frame that m_unpacker holds.
    virtual bool EncodeFed() = 0;
    // Ends the stream and completes what the output holds.
    virtual bool EndStream() = 0;
    // Frees the codec's state without completing the stream.
    virtual void AbandonStream() = 0;

    bool Fail(CodecFailure eFailure, const std::string &text);
    // The output's failure when a write failed (the codec library's failures
    // follow from it), otherwise eFailure.
    bool FailUnlessOutput(CodecFailure eFailure, const std::string &text);
    // The format's problem for this codec, as a Format failure.
    bool CheckFormat();

    CEncodedOutput &Output() { return *m_pOutput; }
    const CPcmFormat &Format() const { return m_format; }
    const char *Codec() const { return m_pszCodec; }

    CPcmUnpacker m_unpacker;

private:
    enum class State { Created, Open, Finished, Failed };
    bool Start(CEncodedOutput &output);
    bool CloseOwnFile();

    CPcmFormat m_format;
    const char *m_pszCodec;
    CFileOutput m_file;
    CEncodedOutput *m_pOutput = nullptr;
    State m_eState = State::Created;
    CCodecError m_error;
};
