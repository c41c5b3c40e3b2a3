/*
 * Stores either a quality level or a bit rate for a Vorbis encode and passes the choice to the
 * core. InitEncoderLevel sets the quality and InitEncoder the rate; m_nBitRate tells them apart,
 * being 0 when the quality is to count. CreateCore hands over both fields, so each method has to
 * leave m_nBitRate right.
 */
#include "bundled/vexa_writer.h"

#include <iterator>
#include <new>

namespace {

// The quality (-q) of each level; level 4 is the default.
constexpr float kLevelQuality[8] = {0.0f, 1.0f, 2.0f, 3.0f, 5.0f, 6.0f, 8.0f, 10.0f};
constexpr DWORD kDefaultLevel = 4;
constexpr DWORD kIndexAverage = 1;
constexpr DWORD kIndexHardLimit = 3;
constexpr DWORD kMinBitRate = 32000;
constexpr DWORD kMaxBitRate = 500000;

} // namespace

IUnknown *CVexaWriter::Create() { return static_cast<IVexaFileId *>(new (std::nothrow) CVexaWriter()); }

STDMETHODIMP CVexaWriter::QueryInterface(REFIID riid, void **ppv)
{
    return QueryEncoder(riid, {&IID_IVexaWriter, &IID_IVexaWriterEx, &IID_IVexaFileId}, ppv);
}

STDMETHODIMP CVexaWriter::InitEncoderLevel(DWORD dwLevel, DWORD)
{
    const HRESULT hr = CheckSettable();
    if (FAILED(hr)) {
        return hr;
    }
    if (dwLevel >= std::size(kLevelQuality)) {
        return E_INVALIDARG;
    }
    m_fQuality = kLevelQuality[dwLevel];
    // Clears a rate left by an earlier InitEncoder, which would otherwise still reach the core
    // beside the new quality.
    m_nBitRate = 0;
    return S_OK;
}

STDMETHODIMP CVexaWriter::InitEncoder(DWORD dwBitRate, DWORD dwCodecIndex, DWORD)
{
    const HRESULT hr = CheckSettable();
    if (FAILED(hr)) {
        return hr;
    }
    if (dwCodecIndex != kIndexAverage && dwCodecIndex != kIndexHardLimit) {
        return E_INVALIDARG;
    }
    // No rate means the default level: level 4 gives quality 5.0, the same as a writer on which no
    // Init method was called. The codec index has been checked by then, so an unknown one fails
    // even with rate 0.
    if (dwBitRate == 0) {
        return InitEncoderLevel(kDefaultLevel, 0);
    }
    if (dwBitRate < kMinBitRate || dwBitRate > kMaxBitRate) {
        return E_INVALIDARG;
    }
    m_nBitRate = dwBitRate;
    m_bHardLimit = dwCodecIndex == kIndexHardLimit;
    return S_OK;
}

std::unique_ptr<CEncoderCore> CVexaWriter::CreateCore(const CPcmFormat &format, const std::string &fileIdText)
{
    CVorbisSettings settings;
    settings.format = format;
    settings.fQuality = m_fQuality;
    settings.nBitRate = m_nBitRate;
    settings.bHardLimit = m_bHardLimit;
    settings.fileIdText = fileIdText;
    return std::unique_ptr<CEncoderCore>(new (std::nothrow) CVorbisCore(std::move(settings)));
}
