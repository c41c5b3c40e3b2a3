#include "writers/format_tamo.h"

#include <quarnel/quarnelconv.h>

namespace {

constexpr LONG kVariantMode3 = 17;
constexpr DWORD kModeDefault = 1;
constexpr DWORD kModeFormat9 = 2;
constexpr DWORD kModeVariant17 = 3;

} // namespace

HRESULT CFormatTamo::StartWriting(CWriterContext *pContext)
{
    HRESULT hr = AttachContext(pContext);
    if (FAILED(hr)) {
        return hr;
    }
    const WORD wFormatCode = pContext->m_wFormatCode;
    if (wFormatCode == QCONV_FORMAT_CODE_TAMO) {
        hr = OpenEncoder(FALSE, 0);
    } else if (wFormatCode == QCONV_FORMAT_CODE_TAMO_MODE || wFormatCode == QCONV_FORMAT_CODE_TAMO_MODE2) {
        hr = OpenEncoder(TRUE, GetEncoderMode());
    } else {
        return E_FAIL;
    }
    if (FAILED(hr)) {
        return hr;
    }
    return OpenOutputFile();
}

DWORD CFormatTamo::GetEncoderMode() const
{
    if (m_pContext->m_wFormatCode == QCONV_FORMAT_CODE_TAMO_MODE2) {
        return kModeFormat9;
    }
    return m_pContext->m_lCodecVariant == kVariantMode3 ? kModeVariant17 : kModeDefault;
}

HRESULT CFormatTamo::OpenEncoder(BOOL bWithMode, DWORD dwMode)
{
    if (m_pContext == nullptr) {
        return E_FAIL;
    }
    ReleaseEncoder();
    // The host's encoder comes initialised as the host wants it.
    if (m_pContext->m_pHostTamoEncoder != nullptr) {
        const HRESULT hr =
            m_pContext->m_pHostTamoEncoder->QueryInterface(IID_ITamoEncoder, reinterpret_cast<void **>(&m_pEncoder));
        return FAILED(hr) ? hr : S_OK;
    }
    return CreateEncoder(bWithMode, dwMode);
}

HRESULT CFormatTamo::CreateEncoder(BOOL bWithMode, DWORD dwMode)
{
    const HRESULT hr = CreateComponent(CLSID_TamoEncoder, CLSCTX_INPROC_SERVER, IID_ITamoEncoder);
    if (FAILED(hr)) {
        return hr;
    }
    const DWORD dwBitRate = m_pContext->m_nBitRate;
    const DWORD dwCodecIndex = m_pContext->m_nCodecIndex;
    const HRESULT hrInit = bWithMode ? m_pEncoder->InitEncoderMode(dwBitRate, dwCodecIndex, 0, dwMode)
                                     : m_pEncoder->InitEncoder(dwBitRate, dwCodecIndex, 0);
    return FAILED(hrInit) ? hrInit : S_OK;
}

HRESULT CFormatTamo::OpenOutputFile()
{
    if (m_pContext == nullptr || m_pEncoder == nullptr) {
        return E_FAIL;
    }
    return m_pContext->m_bFileIdGiven ? OpenOutputWithGivenId() : OpenOutputWithNewId();
}

HRESULT CFormatTamo::OpenOutputWithGivenId()
{
    BYTE abFileId[QCOMP_FILE_ID_BYTES];
    GetContextFileId(abFileId);
    return OpenOutputThroughFileId<ITamoFileId>(IID_ITamoFileId, abFileId);
}

HRESULT CFormatTamo::OpenOutputWithNewId()
{
    BYTE abFileId[QCOMP_FILE_ID_BYTES] = {};
    const HRESULT hr = OpenOutputOn(m_pEncoder, kOpenOption, abFileId);
    if (SUCCEEDED(hr)) {
        StoreContextFileId(abFileId);
    }
    return hr;
}
