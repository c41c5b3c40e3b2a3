/*
 * Drives a bundled encoder through its states: Open leads from Created to Open, the last Encode to
 * Finished, and a stream failure through Fail to Failed. Encode feeds the unpacker, has the
 * derived class encode the whole frames, and keeps the rest for the next call.
 */
#include "bundled/common/encoder_component.h"

#include <qrt/strings.h>
#include <quarnel/components.h>
#include <quarnel/quarnelconv.h>

#include "bundled/common/file_id.h"

namespace {
constexpr DWORD kFlagMore = 0;
constexpr DWORD kLastFlagMax = 2;
} // namespace

HRESULT CEncoderComponent::SetFormat(DWORD nSampleRate, DWORD nChannels, DWORD nBitsPerSample)
{
    const HRESULT hr = CheckSettable();
    if (FAILED(hr)) {
        return hr;
    }
    if (nSampleRate != kSampleRate || nChannels != CPcmUnpacker::kChannels ||
        (nBitsPerSample != 16 && nBitsPerSample != 24)) {
        return QCONV_E_FORMAT_NOT_SUPPORTED;
    }
    m_Unpacker.SetWidth(nBitsPerSample);
    return S_OK;
}

HRESULT CEncoderComponent::Open(BSTR bstrPath, BYTE *pbFileId, BOOL bGenerate)
{
    if (bstrPath == nullptr || pbFileId == nullptr) {
        return E_POINTER;
    }
    if (m_eState != State::Created) {
        return E_UNEXPECTED;
    }
    // The identifier comes first, so a failure there creates no file. A failure in either step
    // leaves the state at Created, and Open may be called again.
    HRESULT hr = bGenerate ? GenerateFileId(pbFileId) : S_OK;
    if (SUCCEEDED(hr)) {
        hr = m_File.Create(bstrPath);
    }
    if (FAILED(hr)) {
        return hr;
    }
    m_filePath = qrt::ToUtf8(bstrPath);
    m_eState = State::Open;
    hr = StartStream(FileIdText(pbFileId));
    return FAILED(hr) ? Fail(hr) : S_OK;
}

HRESULT CEncoderComponent::Encode(const BYTE *pbData, DWORD cbData, DWORD dwFlags)
{
    if (m_eState == State::Failed) {
        return m_hrFailure;
    }
    if (m_eState != State::Open) {
        return E_UNEXPECTED;
    }
    if (pbData == nullptr && cbData > 0) {
        return E_POINTER;
    }
    // Argument errors return without Fail, so the stream stays open for a corrected call.
    if (dwFlags > kLastFlagMax) {
        return E_INVALIDARG;
    }
    m_Unpacker.Feed(pbData, cbData);
    HRESULT hr = EncodeFed();
    if (SUCCEEDED(hr)) {
        m_Unpacker.KeepRest();
    }
    if (SUCCEEDED(hr) && dwFlags != kFlagMore) {
        hr = EndStream();
        if (SUCCEEDED(hr)) {
            // CompleteFile needs the closed file, and Finished is set only after each step has
            // succeeded.
            hr = m_File.Close();
        }
        if (SUCCEEDED(hr)) {
            hr = CompleteFile(m_filePath);
        }
        if (SUCCEEDED(hr)) {
            m_eState = State::Finished;
        }
    }
    return FAILED(hr) ? Fail(hr) : S_OK;
}

// The result of Close is dropped, so the error that caused the failure is the one kept.
HRESULT CEncoderComponent::Fail(HRESULT hr)
{
    m_eState = State::Failed;
    m_hrFailure = hr;
    m_File.Close();
    return hr;
}
