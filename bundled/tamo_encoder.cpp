/*
 * Turns a codec index, a bit rate and a mode into the settings of the Opus core. InitEncoder is
 * the short form of InitEncoderMode, which does all the checking and storing; CreateCore later
 * copies the stored values into a new core.
 */
#include "bundled/tamo_encoder.h"

#include <new>

namespace {

struct CIndexRate {
    DWORD dwCodecIndex;
    uint32_t nDefaultBitRate;
};
// The indexes have gaps: 2 and 5 have no row and are refused.
constexpr CIndexRate kIndexRates[] = {{1, 128000}, {3, 192000}, {4, 96000}, {6, 64000}, {7, 256000}};
constexpr DWORD kModeVbr = 1;
constexpr DWORD kModeConstrained = 2;
constexpr DWORD kModeCbr = 3;
constexpr DWORD kMinBitRate = 6000;
constexpr DWORD kMaxBitRate = 510000;

} // namespace

IUnknown *CTamoEncoder::Create() { return static_cast<ITamoFileId *>(new (std::nothrow) CTamoEncoder()); }

STDMETHODIMP CTamoEncoder::QueryInterface(REFIID riid, void **ppv)
{
    return QueryEncoder(riid, {&IID_ITamoEncoder, &IID_ITamoFileId}, ppv);
}

STDMETHODIMP CTamoEncoder::InitEncoder(DWORD dwBitRate, DWORD dwCodecIndex, DWORD dwReserved)
{
    return InitEncoderMode(dwBitRate, dwCodecIndex, dwReserved, kModeVbr);
}

STDMETHODIMP CTamoEncoder::InitEncoderMode(DWORD dwBitRate, DWORD dwCodecIndex, DWORD, DWORD dwMode)
{
    const HRESULT hr = CheckSettable();
    if (FAILED(hr)) {
        return hr;
    }
    const CIndexRate *pIndex = nullptr;
    for (const CIndexRate &row : kIndexRates) {
        pIndex = row.dwCodecIndex == dwCodecIndex ? &row : pIndex;
    }
    // The mode is checked here because the choice of rate control below treats whatever is neither
    // 3 nor 2 as VBR.
    if (pIndex == nullptr || dwMode < kModeVbr || dwMode > kModeCbr) {
        return E_INVALIDARG;
    }
    if (dwBitRate != 0 && (dwBitRate < kMinBitRate || dwBitRate > kMaxBitRate)) {
        return E_INVALIDARG;
    }
    // The index matters only when no rate is given: index 3 with 0 gives 192000, while index 3
    // with 96000 gives 96000. A given rate must be within 6000 to 510000.
    m_nBitRate = dwBitRate != 0 ? dwBitRate : pIndex->nDefaultBitRate;
    m_eRateControl = dwMode == kModeCbr           ? OpusRateControl::Cbr
                     : dwMode == kModeConstrained ? OpusRateControl::ConstrainedVbr
                                                  : OpusRateControl::Vbr;
    return S_OK;
}

std::unique_ptr<CEncoderCore> CTamoEncoder::CreateCore(const CPcmFormat &format, const std::string &fileIdText)
{
    COpusSettings settings;
    settings.format = format;
    settings.nBitRate = m_nBitRate;
    settings.eRateControl = m_eRateControl;
    settings.fileIdText = fileIdText;
    return std::unique_ptr<CEncoderCore>(new (std::nothrow) COpusCore(std::move(settings)));
}
