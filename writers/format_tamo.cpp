/*
 * Obtains a Tamo encoder and has it create the output file, in that order and only after the
 * context is attached. The format's eTamoInit chooses between initialisation with and without a
 * mode, but that choice, like the bit rate and codec index, reaches only a component created here,
 * not one from the host. The file identifier then comes from the context or goes back to it.
 */
#include "writers/format_tamo.h"

namespace {

// The modes of InitEncoderMode, and the codec variant that selects mode 3.
constexpr DWORD kModeDefault = 1;
constexpr DWORD kMode2 = 2;
constexpr DWORD kMode3 = 3;
constexpr LONG kVariantOfMode3 = 17;

} // namespace

HRESULT CFormatTamo::StartWriting(CWriterContext *pContext)
{
    HRESULT hr = AttachContext(pContext);
    if (FAILED(hr)) {
        return hr;
    }
    switch (Format().eTamoInit) {
    case ETamoInit::WithoutMode: hr = OpenEncoder(FALSE, 0); break;
    case ETamoInit::ModeFromVariant:
    case ETamoInit::Mode2: hr = OpenEncoder(TRUE, GetEncoderMode()); break;
    // A format without a Tamo initialisation fails here, before an encoder is obtained or a file
    // created.
    case ETamoInit::None: return E_FAIL;
    }
    if (FAILED(hr)) {
        return hr;
    }
    return OpenOutputFile();
}

DWORD CFormatTamo::GetEncoderMode() const
{
    if (Format().eTamoInit == ETamoInit::Mode2) {
        return kMode2;
    }
    // Variant 17 gives mode 3; another variant, such as 16, gives mode 1.
    return m_pContext->m_lCodecVariant == kVariantOfMode3 ? kMode3 : kModeDefault;
}

HRESULT CFormatTamo::OpenEncoder(BOOL bWithMode, DWORD dwMode)
{
    if (m_pContext == nullptr) {
        return E_FAIL;
    }
    // QueryInterface overwrites m_pEncoder, so an encoder held from an earlier start has to go
    // first or its reference would be lost.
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
    const HRESULT hr = OpenOutputOn(m_pEncoder, abFileId);
    // Only a generated identifier is stored; a given one came from the context already.
    if (SUCCEEDED(hr)) {
        StoreContextFileId(abFileId);
    }
    return hr;
}
