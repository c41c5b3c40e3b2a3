// CEncoderComponent: what the three bundled encoders share. It keeps the
// order of calls (settings, then OpenOutput, then Encode until the finish
// flag), takes only 44100 Hz stereo, creates the output file, makes the file
// identifier and makes every failure stick: after one, each Encode fails with
// it again. The encoding is the codec's core (codecs/), which the concrete
// encoder makes from its settings.
#pragma once

#include <qrt/oleauto.h>

#include <memory>
#include <string>

#include "bundled/common/output_file.h"
#include "codecs/common/encoder_core.h"

class CEncoderComponent {
public:
    static constexpr DWORD kSampleRate = 44100;
    static constexpr DWORD kChannels = 2;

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

    // The codec's core for the component's settings; fileIdText: what the
    // file stores as its identifier, empty for none.
    virtual std::unique_ptr<CEncoderCore> CreateCore(const CPcmFormat &format, const std::string &fileIdText) = 0;

private:
    enum class State { Created, Open, Finished, Failed };
    HRESULT Fail(HRESULT hr);
    // The core's failure as the component's result.
    HRESULT CoreFailure() const;

    COutputFile m_file;
    std::unique_ptr<CEncoderCore> m_pCore;
    DWORD m_nBitsPerSample = 16;
    State m_eState = State::Created;
    HRESULT m_hrFailure = S_OK;
};
