// CFlacEncodeError: the first failure of an encode, kept; every later call
// of the encoder fails with it.
#pragma once

#include <string>
#include <system_error>

enum class EFlacEncodeError {
    None,
    InvalidConfig, // a setting or metadata block libFLAC or the encoder refuses
    OutOfMemory,
    Encoder, // libFLAC failed to encode
    Write,   // the output refused bytes: ErrorNumber() holds its errno value
    State,   // a call out of order (Write before Open, after Finish, ...)
};

class CFlacEncodeError {
public:
    bool Failed() const { return m_kind != EFlacEncodeError::None; }
    EFlacEncodeError Kind() const { return m_kind; }
    int ErrorNumber() const { return m_nErrno; }
    const std::string &Text() const { return m_text; }

    // Keeps the first failure only.
    void Set(EFlacEncodeError kind, std::string text, int nErrno = 0)
    {
        if (!Failed()) {
            m_kind = kind;
            m_text = std::move(text);
            m_nErrno = nErrno;
        }
    }

    void SetWriteFailure(int nErrno)
    {
        Set(EFlacEncodeError::Write, "cannot write the FLAC stream: " + std::generic_category().message(nErrno),
            nErrno);
    }

private:
    EFlacEncodeError m_kind = EFlacEncodeError::None;
    int m_nErrno = 0;
    std::string m_text;
};
