/*
 * Checks and stores the settings of an AAC encode, then builds the core that does the work.
 * InitEncoder fills m_bAdts and m_nBitRate, and CreateCore copies them into the core's settings
 * along with the format and identifier. Without an InitEncoder call the header's defaults apply.
 */
#include "bundled/mp4/mp4_encoder.h"

#include <new>

namespace {

constexpr DWORD kIndexMp4 = 9;
constexpr DWORD kIndexAdts = 10;
constexpr DWORD kMinBitRate = 32000;
constexpr DWORD kMaxBitRate = 512000;
constexpr uint32_t kDefaultBitRate = 192000;

} // namespace

IUnknown *CMp4Encoder::Create() { return static_cast<IMp4Encoder *>(new (std::nothrow) CMp4Encoder()); }

STDMETHODIMP CMp4Encoder::QueryInterface(REFIID riid, void **ppv)
{
    return QueryEncoder(riid, {&IID_IMp4Encoder}, ppv);
}

STDMETHODIMP CMp4Encoder::InitEncoder(DWORD dwBitRate, DWORD dwCodecIndex, DWORD)
{
    const HRESULT hr = CheckSettable();
    if (FAILED(hr)) {
        return hr;
    }
    // A bit rate of 0 asks for the default of 192000; others must lie within 32000 to 512000, both
    // ends included. All checks come before the first assignment, so a refused call leaves the
    // earlier settings intact.
    if ((dwCodecIndex != kIndexMp4 && dwCodecIndex != kIndexAdts) ||
        (dwBitRate != 0 && (dwBitRate < kMinBitRate || dwBitRate > kMaxBitRate))) {
        return E_INVALIDARG;
    }
    m_bAdts = dwCodecIndex == kIndexAdts;
    m_nBitRate = dwBitRate != 0 ? dwBitRate : kDefaultBitRate;
    return S_OK;
}

// The component's files stay as they were: the muxer's own edit list, no iTunSMPB item.
std::unique_ptr<CEncoderCore> CMp4Encoder::CreateCore(const CPcmFormat &format, const std::string &fileIdText)
{
    CMp4Settings settings;
    settings.format = format;
    settings.eCodec = m_bAdts ? Mp4Codec::AacAdts : Mp4Codec::AacM4a;
    settings.nBitRate = m_nBitRate;
    settings.fileIdText = fileIdText;
    settings.bExactLength = false;
    return std::unique_ptr<CEncoderCore>(new (std::nothrow) CMp4Core(std::move(settings)));
}
