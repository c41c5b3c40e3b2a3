/*
 * Turns the pin's format code into an encoder setup and then opens the output. The encoder comes
 * from the host when it supplied one, otherwise it is created and initialised here, and it must
 * exist before the output is opened. A given file identifier flows from the pin to the encoder,
 * while a generated one flows back into the pin.
 */
#include "writers/format_tamo.h"

#include <quarnel/quarnelconv.h>

namespace {

constexpr LONG kVariantMode3 = 17;
constexpr DWORD kModeDefault = 1;
constexpr DWORD kModeFormat9 = 2;
constexpr DWORD kModeVariant17 = 3;

} // namespace

HRESULT CFormatTamo::StartWriting(CDumpInputPin *pPin)
{
    HRESULT hr = AttachPin(pPin);
    if (FAILED(hr)) {
        return hr;
    }
    const WORD wFormatCode = pPin->m_wFormatCode;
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
    // Tested first, so the codec variant has no say for this format: variant 17 yields mode 2
    // here, and mode 3 only with the other mode format.
    if (m_pPin->m_wFormatCode == QCONV_FORMAT_CODE_TAMO_MODE2) {
        return kModeFormat9;
    }
    return m_pPin->m_lCodecVariant == kVariantMode3 ? kModeVariant17 : kModeDefault;
}

HRESULT CFormatTamo::OpenEncoder(BOOL bWithMode, DWORD dwMode)
{
    if (m_pPin == nullptr) {
        return E_FAIL;
    }
    // Both ways of getting an encoder fill m_pEncoder anew, so the reference from an earlier start
    // has to go first.
    ReleaseEncoder();
    // The host's encoder comes initialised as the host wants it.
    if (m_pPin->m_pHostTamoEncoder != nullptr) {
        // The query adds a reference that this writer must release. The mode arguments have no
        // effect on a host encoder.
        const HRESULT hr =
            m_pPin->m_pHostTamoEncoder->QueryInterface(IID_ITamoEncoder, reinterpret_cast<void **>(&m_pEncoder));
        // Turns other success codes into S_OK, so callers see either a failure or plain S_OK.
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
    const DWORD dwBitRate = m_pPin->m_nBitRate;
    const DWORD dwCodecIndex = m_pPin->m_nCodecIndex;
    const HRESULT hrInit = bWithMode ? m_pEncoder->InitEncoderMode(dwBitRate, dwCodecIndex, 0, dwMode)
                                     : m_pEncoder->InitEncoder(dwBitRate, dwCodecIndex, 0);
    return FAILED(hrInit) ? hrInit : S_OK;
}

HRESULT CFormatTamo::OpenOutputFile()
{
    if (m_pPin == nullptr || m_pEncoder == nullptr) {
        return E_FAIL;
    }
    return m_pPin->m_bFileIdGiven ? OpenOutputWithGivenId() : OpenOutputWithNewId();
}

HRESULT CFormatTamo::OpenOutputWithGivenId()
{
    BYTE abFileId[QCOMP_FILE_ID_BYTES];
    GetPinFileId(abFileId);
    return OpenOutputThroughFileId<ITamoFileId>(IID_ITamoFileId, abFileId);
}

HRESULT CFormatTamo::OpenOutputWithNewId()
{
    // Starts as zeros and holds the generated identifier after a successful open, which is why it
    // is stored in the pin only then.
    BYTE abFileId[QCOMP_FILE_ID_BYTES] = {};
    const HRESULT hr = OpenOutputOn(m_pEncoder, kOpenOption, abFileId);
    if (SUCCEEDED(hr)) {
        StorePinFileId(abFileId);
    }
    return hr;
}
