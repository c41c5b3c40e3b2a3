#include "bundled/tamo_encoder.h"

#include <new>

#include "bundled/common/file_id.h"

namespace {

struct CIndexRate {
    DWORD dwCodecIndex;
    opus_int32 nDefaultBitRate;
};
constexpr CIndexRate kIndexRates[] = {{1, 128000}, {3, 192000}, {4, 96000}, {6, 64000}, {7, 256000}};
constexpr DWORD kModeVbr = 1;
constexpr DWORD kModeConstrained = 2;
constexpr DWORD kModeCbr = 3;
constexpr DWORD kMinBitRate = 6000;
constexpr DWORD kMaxBitRate = 510000;

} // namespace

IUnknown *CTamoEncoder::Create()
{
    return static_cast<ITamoFileId *>(new (std::nothrow) CTamoEncoder());
}

CTamoEncoder::~CTamoEncoder()
{
    if (m_pEncoder != nullptr) {
        ope_encoder_destroy(m_pEncoder);
    }
}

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
    if (pIndex == nullptr || dwMode < kModeVbr || dwMode > kModeCbr) {
        return E_INVALIDARG;
    }
    if (dwBitRate != 0 && (dwBitRate < kMinBitRate || dwBitRate > kMaxBitRate)) {
        return E_INVALIDARG;
    }
    m_nBitRate = dwBitRate != 0 ? static_cast<opus_int32>(dwBitRate) : pIndex->nDefaultBitRate;
    m_dwMode = dwMode;
    return S_OK;
}

int CTamoEncoder::WritePage(void *pUser, const unsigned char *pb, opus_int32 cb)
{
    auto *pThis = static_cast<CTamoEncoder *>(pUser);
    return FAILED(pThis->m_File.Write(pb, static_cast<size_t>(cb))) ? 1 : 0;
}

int CTamoEncoder::ClosePages(void *)
{
    return 0;
}

HRESULT CTamoEncoder::Checked(int nResult) const
{
    if (FAILED(m_File.Failure())) {
        return m_File.Failure();
    }
    if (nResult == OPE_OK) {
        return S_OK;
    }
    return nResult == OPE_ALLOC_FAIL ? E_OUTOFMEMORY : E_FAIL;
}

HRESULT CTamoEncoder::StartStream(const std::string &fileIdText)
{
    OggOpusComments *pComments = ope_comments_create();
    if (pComments == nullptr) {
        return E_OUTOFMEMORY;
    }
    int nResult = fileIdText.empty() ? OPE_OK : ope_comments_add(pComments, kFileIdField, fileIdText.c_str());
    if (nResult == OPE_OK) {
        static const OpusEncCallbacks kCallbacks = {WritePage, ClosePages};
        m_pEncoder = ope_encoder_create_callbacks(&kCallbacks, this, pComments, static_cast<opus_int32>(kSampleRate),
                                                  static_cast<int>(CPcmUnpacker::kChannels), 0, &nResult);
    }
    ope_comments_destroy(pComments);
    if (nResult == OPE_OK) {
        nResult = ope_encoder_ctl(m_pEncoder, OPE_SET_SERIALNO(OggSerialNumber(fileIdText)));
    }
    const HRESULT hr = Checked(nResult);
    return FAILED(hr) ? hr : ApplySettings();
}

HRESULT CTamoEncoder::ApplySettings()
{
    int nResult = ope_encoder_ctl(m_pEncoder, OPUS_SET_BITRATE(m_nBitRate));
    if (nResult == OPE_OK) {
        nResult = ope_encoder_ctl(m_pEncoder, OPUS_SET_VBR(m_dwMode == kModeCbr ? 0 : 1));
    }
    if (nResult == OPE_OK && m_dwMode != kModeCbr) {
        nResult = ope_encoder_ctl(m_pEncoder, OPUS_SET_VBR_CONSTRAINT(m_dwMode == kModeConstrained ? 1 : 0));
    }
    // The frame duration that libopusenc checks when it drains the stream is
    // left unset until it is asked for; 20 ms is its default frame.
    if (nResult == OPE_OK) {
        nResult = ope_encoder_ctl(m_pEncoder, OPUS_SET_EXPERT_FRAME_DURATION(OPUS_FRAMESIZE_20_MS));
    }
    return nResult == OPE_OK ? S_OK : E_INVALIDARG;
}

HRESULT CTamoEncoder::EncodeFed()
{
    while (m_Unpacker.FramesLeft() > 0) {
        const UINT nFrames = m_Unpacker.TakeInterleaved(m_afFrames, kChunkFrames);
        const HRESULT hr = Checked(ope_encoder_write_float(m_pEncoder, m_afFrames, static_cast<int>(nFrames)));
        if (FAILED(hr)) {
            return hr;
        }
    }
    return S_OK;
}

HRESULT CTamoEncoder::EndStream()
{
    // libopusenc records where the stream ends only in a write: a stream that
    // was never written to would be drained with that end unset.
    const HRESULT hr = Checked(ope_encoder_write_float(m_pEncoder, m_afFrames, 0));
    return FAILED(hr) ? hr : Checked(ope_encoder_drain(m_pEncoder));
}
