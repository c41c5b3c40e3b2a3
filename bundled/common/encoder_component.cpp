/*
 * Takes one encoder from its settings through an open file to a finished stream, with m_eState
 * deciding which calls are accepted. Open creates the file and then the core that writes to it;
 * Encode feeds the core and, on the last call, finishes it before closing the file. Errors from
 * the core or from closing go through Fail, which ends the object's use.
 */
#include "bundled/common/encoder_component.h"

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
    // A rejected format leaves the earlier bit depth in place, 16 by default.
    if (nSampleRate != kSampleRate || nChannels != kChannels || (nBitsPerSample != 16 && nBitsPerSample != 24)) {
        return QCONV_E_FORMAT_NOT_SUPPORTED;
    }
    m_nBitsPerSample = nBitsPerSample;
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
    // The identifier is ready in pbFileId before the core is made, which takes it from there in
    // both cases. A failure here or in Create leaves the state at Created, so it does not stick.
    HRESULT hr = bGenerate ? GenerateFileId(pbFileId) : S_OK;
    if (SUCCEEDED(hr)) {
        hr = m_file.Create(bstrPath);
    }
    if (FAILED(hr)) {
        return hr;
    }
    m_eState = State::Open;
    CPcmFormat format;
    format.nRate = kSampleRate;
    format.nChannels = kChannels;
    format.nBits = m_nBitsPerSample;
    m_pCore = CreateCore(format, FileIdText(pbFileId));
    if (m_pCore == nullptr) {
        return Fail(E_OUTOFMEMORY);
    }
    return m_pCore->OpenOutput(m_file) ? S_OK : Fail(CoreFailure());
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
    if (dwFlags > kLastFlagMax) {
        return E_INVALIDARG;
    }
    // The last call may carry data too, so it is written before the flag is looked at; a null
    // pointer passes with a count of 0.
    if (!m_pCore->Write(pbData, cbData)) {
        return Fail(CoreFailure());
    }
    if (dwFlags == kFlagMore) {
        return S_OK;
    }
    if (!m_pCore->Finish(CoreFinish::Complete)) {
        return Fail(CoreFailure());
    }
    const HRESULT hr = m_file.Close();
    if (FAILED(hr)) {
        return Fail(hr);
    }
    m_eState = State::Finished;
    return S_OK;
}

HRESULT CEncoderComponent::CoreFailure() const
{
    switch (m_pCore->Error().eFailure) {
    // E_FAIL stands in when the file recorded no failure, so that a success code is never kept as
    // the sticky result.
    case CodecFailure::Output: return FAILED(m_file.Failure()) ? m_file.Failure() : E_FAIL;
    case CodecFailure::Setting: return E_INVALIDARG;
    case CodecFailure::Format: return QCONV_E_FORMAT_NOT_SUPPORTED;
    case CodecFailure::Memory: return E_OUTOFMEMORY;
    default: return E_FAIL;
    }
}

HRESULT CEncoderComponent::Fail(HRESULT hr)
{
    m_eState = State::Failed;
    m_hrFailure = hr;
    // There is no core yet when CreateCore returned null. Otherwise it is abandoned while the file
    // is still open; results of this cleanup are ignored so that the first error is the one
    // reported.
    if (m_pCore != nullptr) {
        m_pCore->Finish(CoreFinish::Abandon);
    }
    m_file.Close();
    return hr;
}
