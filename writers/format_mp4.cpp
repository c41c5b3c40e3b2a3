/*
 * Creates a new MPEG-4 encoder component for a start, initialises it from the context's bit rate
 * and codec index, and opens the output, with the identifier bytes alone deciding whether the
 * component generates one.
 */
#include "writers/format_mp4.h"

#include <algorithm>

namespace {

BOOL IsZeroFileId(const BYTE *pbFileId)
{
    return std::all_of(pbFileId, pbFileId + QCOMP_FILE_ID_BYTES, [](BYTE b) { return b == 0; });
}

} // namespace

HRESULT CFormatMp4::StartWriting(CWriterContext *pContext)
{
    const HRESULT hr = AttachContext(pContext);
    if (FAILED(hr)) {
        return hr;
    }
    return OpenEncoder();
}

HRESULT CFormatMp4::OpenEncoder()
{
    if (m_pContext == nullptr) {
        return E_FAIL;
    }
    ReleaseEncoder();
    const HRESULT hr = CreateEncoder();
    if (FAILED(hr)) {
        return hr;
    }
    // Stays zero when the host gave no identifier, which sends OpenOutput down the generating
    // path.
    BYTE abFileId[QCOMP_FILE_ID_BYTES] = {};
    if (m_pContext->m_bFileIdGiven) {
        GetContextFileId(abFileId);
    }
    return OpenOutput(abFileId);
}

HRESULT CFormatMp4::CreateEncoder()
{
    const HRESULT hr = CreateComponent(CLSID_Mp4Encoder, CLSCTX_ALL, IID_IMp4Encoder);
    if (FAILED(hr)) {
        return hr;
    }
    return m_pEncoder->InitEncoder(m_pContext->m_nBitRate, m_pContext->m_nCodecIndex, 0);
}

HRESULT CFormatMp4::OpenOutput(BYTE *pbFileId)
{
    if (!IsZeroFileId(pbFileId)) {
        return OpenOutputWithIdOn(m_pEncoder, pbFileId);
    }
    // The buffer comes back holding the generated identifier, which reaches the context only after
    // a successful open.
    const HRESULT hr = OpenOutputOn(m_pEncoder, pbFileId);
    if (SUCCEEDED(hr)) {
        StoreContextFileId(pbFileId);
    }
    return hr;
}
