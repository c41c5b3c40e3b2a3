// CEncoderComponent: what the three bundled encoders share. It keeps the
// order of calls (settings, then OpenOutput, then Encode until the finish
// flag), creates the output file, makes the file identifier, unpacks the PCM
// and makes every failure stick: after one, each Encode fails with it again.
// The codec work is the concrete encoder's.
#pragma once

#include <qrt/oleauto.h>

#include <string>

#include "bundled/common/output_file.h"
#include "bundled/common/pcm_unpacker.h"

class CEncoderComponent {
public:
    static constexpr DWORD kSampleRate = 44100;

    CEncoderComponent() = default;
    virtual ~CEncoderComponent() = default;
    CEncoderComponent(const CEncoderComponent &) = delete;
    CEncoderComponent &operator=(const CEncoderComponent &) = delete;

    HRESULT SetFormat(DWORD nSampleRate, DWORD nChannels, DWORD nBitsPerSample);
    // Creates the file and writes the stream's start. bGenerate: fill pbFileId
    // with a new identifier first; otherwise it holds the one to store (20
    // zero bytes: none).
    HRESULT Open(BSTR bstrPath, BYTE *pbFileId, BOOL bGenerate);
    // dwFlags 0: more follows; 1 or 2: the last call, which ends the stream.
    HRESULT Encode(const BYTE *pbData, DWORD cbData, DWORD dwFlags);

protected:
    // Settings may change only before OpenOutput.
    HRESULT CheckSettable() const { return m_eState == State::Created ? S_OK : E_UNEXPECTED; }

    // fileIdText: what the file stores as its identifier; empty for none.
    virtual HRESULT StartStream(const std::string &fileIdText) = 0;
    // Encodes every whole frame that m_Unpacker holds.
    virtual HRESULT EncodeFed() = 0;
    virtual HRESULT EndStream() = 0;
    // Runs on the closed file (its UTF-8 path) once the stream has ended.
    virtual HRESULT CompleteFile(const std::string &) { return S_OK; }

    COutputFile m_File;
    CPcmUnpacker m_Unpacker;

private:
    enum class State { Created, Open, Finished, Failed };
    HRESULT Fail(HRESULT hr);

    std::string m_filePath;
    State m_eState = State::Created;
    HRESULT m_hrFailure = S_OK;
};
