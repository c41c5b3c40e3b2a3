/*
 * Brings up a Vexa writer, from the host or newly created, and has it create the container file.
 * OpenEncoder must run before OpenOutputFile, which fails without an encoder. The rate settings
 * reach only a component created here.
 */
#include "writers/format_vexa.h"

HRESULT CFormatVexa::StartWriting(CWriterContext *pContext)
{
    HRESULT hr = AttachContext(pContext);
    if (FAILED(hr)) {
        return hr;
    }
    hr = OpenEncoder();
    if (FAILED(hr)) {
        return hr;
    }
    // The component's own reason for not opening the file is not passed on.
    return FAILED(OpenOutputFile()) ? E_FAIL : S_OK;
}

HRESULT CFormatVexa::OpenEncoder()
{
    if (m_pContext == nullptr) {
        return E_FAIL;
    }
    ReleaseEncoder();
    // The host's writer comes initialised as the host wants it.
    if (m_pContext->m_pHostVexaWriter != nullptr) {
        const HRESULT hr =
            m_pContext->m_pHostVexaWriter->QueryInterface(IID_IVexaWriterEx, reinterpret_cast<void **>(&m_pEncoder));
        if (FAILED(hr)) {
            return hr;
        }
        return m_pEncoder != nullptr ? S_OK : E_FAIL;
    }
    return CreateEncoder();
}

HRESULT CFormatVexa::CreateEncoder()
{
    const HRESULT hr = CreateComponent(CLSID_VexaWriter, CLSCTX_INPROC_SERVER, IID_IVexaWriter);
    if (FAILED(hr)) {
        return hr;
    }
    // A bit rate of 0 selects initialisation by level; with a nonzero rate the level is ignored
    // and the codec index is passed instead.
    if (m_pContext->m_nBitRate == 0) {
        return m_pEncoder->InitEncoderLevel(m_pContext->m_nBitRateLevel, 0);
    }
    return m_pEncoder->InitEncoder(m_pContext->m_nBitRate, m_pContext->m_nCodecIndex, 0);
}

HRESULT CFormatVexa::OpenOutputFile()
{
    if (m_pContext == nullptr || m_pEncoder == nullptr) {
        return E_FAIL;
    }
    BYTE abFileId[QCOMP_FILE_ID_BYTES] = {};
    HRESULT hr = S_OK;
    if (m_pContext->m_bFileIdGiven) {
        GetContextFileId(abFileId);
        hr = OpenOutputThroughFileId<IVexaFileId>(IID_IVexaFileId, abFileId);
    } else {
        hr = OpenOutputOn(m_pEncoder, abFileId);
    }
    // Runs for both branches, so a given identifier is written back as well; a failed open leaves
    // the context's text unchanged.
    if (SUCCEEDED(hr)) {
        StoreContextFileId(abFileId);
    }
    return hr;
}
