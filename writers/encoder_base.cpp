#include "writers/encoder_base.h"

#include <qrt/win32.h>
#include <quarnel/quarnelconv.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "writers/output_formats.h"

namespace {

// Entries with these ids are not copied to the output's tags, though their values are still freed.
constexpr DWORD kTagDroppedId1 = 0x2100;
constexpr DWORD kTagDroppedId2 = 0x2102;

// The component failures with a writer status of their own; every other
// failure is QCONV_STATUS_FAILED.
struct ComponentStatus {
    HRESULT hrComponent;
    BYTE bStatus;
};

constexpr ComponentStatus kComponentStatuses[] = {
    {QCOMP_E_COMPONENT_STATUS1, QCONV_STATUS_COMPONENT1},
    {QCOMP_E_COMPONENT_STATUS2, QCONV_STATUS_COMPONENT2},
};

// A failure with the facility and the code of hrComponent, whatever its other bits.
BOOL IsFailureLike(HRESULT hr, HRESULT hrComponent)
{
    return FAILED(hr) && HRESULT_FACILITY(hr) == HRESULT_FACILITY(hrComponent) &&
           HRESULT_CODE(hr) == HRESULT_CODE(hrComponent);
}

BYTE WriterStatusOf(HRESULT hr)
{
    for (const ComponentStatus &row : kComponentStatuses) {
        if (IsFailureLike(hr, row.hrComponent)) {
            return row.bStatus;
        }
    }
    return QCONV_STATUS_FAILED;
}

} // namespace

CEncoderBase::CEncoderBase()
    : m_pContext(nullptr), m_cbBlockCapacity(0), m_cbBlock(0), m_cbPending(0), m_bBlockPartial(FALSE)
{}

CEncoderBase::~CEncoderBase() = default;

HRESULT CEncoderBase::FeedPiece(const BYTE *pbData, UINT cbData)
{
    if (pbData == nullptr) {
        return E_POINTER;
    }
    if (m_pContext == nullptr) {
        return E_FAIL;
    }
    const HRESULT hr = FeedWholeBlocks(pbData, cbData);
    if (FAILED(hr)) {
        m_cbPending = 0;
        m_bBlockPartial = FALSE;
    }
    return hr;
}

HRESULT CEncoderBase::FeedWholeBlocks(const BYTE *pbData, UINT cbData)
{
    UINT cbOffset = 0;
    UINT cBlocks = 0;
    if (m_bBlockPartial) {
        const UINT cbRoom = m_cbBlock - m_cbPending;
        if (cbData < cbRoom) {
            std::memcpy(m_pBlock.get() + m_cbPending, pbData, cbData);
            m_cbPending += cbData;
            return S_OK;
        }
        const HRESULT hr = FillBlock(cbData, pbData, &cbOffset, &cBlocks);
        if (FAILED(hr)) {
            return hr;
        }
        m_bBlockPartial = FALSE;
    } else {
        cBlocks = cbData / m_cbBlock;
        m_cbPending = cbData % m_cbBlock;
    }
    if (cBlocks > 0) {
        const HRESULT hr = WriteWholeBlocks(cBlocks, pbData, cbOffset);
        if (FAILED(hr)) {
            return hr;
        }
    }
    return KeepRemainder(pbData, cbOffset, cBlocks);
}

HRESULT CEncoderBase::FillBlock(UINT cbData, const BYTE *pbData, UINT *pcbUsed, UINT *pcBlocks)
{
    if (pbData == nullptr || pcbUsed == nullptr || pcBlocks == nullptr) {
        return E_POINTER;
    }
    if (m_pContext == nullptr) {
        return E_FAIL;
    }
    const UINT cbRoom = m_cbBlock - m_cbPending;
    std::memcpy(m_pBlock.get() + m_cbPending, pbData, cbRoom);
    *pcbUsed = cbRoom;
    *pcBlocks = (cbData - cbRoom) / m_cbBlock;
    m_cbPending = cbData - cbRoom - *pcBlocks * m_cbBlock;
    return WriteBlock();
}

HRESULT CEncoderBase::WriteWholeBlock(UINT iBlock, const BYTE *pbData, UINT cbOffset)
{
    if (pbData == nullptr) {
        return E_POINTER;
    }
    if (m_pContext == nullptr) {
        return E_FAIL;
    }
    std::memcpy(m_pBlock.get(), pbData + cbOffset + static_cast<size_t>(iBlock) * m_cbBlock, m_cbBlock);
    return WriteBlock();
}

HRESULT CEncoderBase::WriteWholeBlocks(UINT cBlocks, const BYTE *pbData, UINT cbOffset)
{
    for (UINT i = 0; i < cBlocks; ++i) {
        const HRESULT hr = WriteWholeBlock(i, pbData, cbOffset);
        if (FAILED(hr)) {
            return hr;
        }
    }
    return S_OK;
}

HRESULT CEncoderBase::KeepRemainder(const BYTE *pbData, UINT cbOffset, UINT cBlocks)
{
    if (pbData == nullptr) {
        return E_POINTER;
    }
    if (m_pContext == nullptr) {
        return E_FAIL;
    }
    if (m_cbPending > 0 && !m_bBlockPartial) {
        const size_t cbSkip = cbOffset + static_cast<size_t>(cBlocks) * m_cbBlock;
        std::memcpy(m_pBlock.get(), pbData + cbSkip, m_cbPending);
        m_bBlockPartial = TRUE;
    }
    return S_OK;
}

void CEncoderBase::SetErrorStatus(HRESULT hr)
{
    if (m_pContext == nullptr) {
        return;
    }
    m_pContext->SetWriterStatus(WriterStatusOf(hr));
    Sleep(kFailureHoldMs);
}

HRESULT CEncoderBase::SetContext(CWriterContext *pContext)
{
    if (pContext == nullptr) {
        return E_POINTER;
    }
    if (m_pBlock == nullptr || m_cbBlock != pContext->m_cbCodecBlock) {
        const HRESULT hr = ResizeBlock(pContext->m_cbCodecBlock);
        if (FAILED(hr)) {
            return hr;
        }
    }
    m_pContext = pContext;
    return S_OK;
}

HRESULT CEncoderBase::ResizeBlock(UINT cbBlock)
{
    if (m_pBlock == nullptr || cbBlock > m_cbBlockCapacity) {
        std::unique_ptr<BYTE[]> pBlock(new (std::nothrow) BYTE[cbBlock]);
        if (pBlock == nullptr) {
            return E_OUTOFMEMORY;
        }
        m_pBlock = std::move(pBlock);
        m_cbBlockCapacity = cbBlock;
    }
    m_cbBlock = cbBlock;
    m_cbPending = 0;
    m_bBlockPartial = FALSE;
    return S_OK;
}

HRESULT CEncoderBase::WriteTags(LONG lTagValue, ITagProperties *pProperties, WORD wFormatCode, BSTR bstrPath)
{
    if (pProperties == nullptr || bstrPath == nullptr) {
        return E_POINTER;
    }
    ITagFile *pTagFile = nullptr;
    // A format code without a tag class gives GUID_NULL, for which no component can be created, so
    // the path is not opened.
    HRESULT hr = CoCreateInstance(GetTagClassId(wFormatCode), nullptr, CLSCTX_ALL, IID_ITagFile,
                                  reinterpret_cast<void **>(&pTagFile));
    if (FAILED(hr)) {
        return hr;
    }
    ITagProperties *pStore = nullptr;
    hr = pTagFile->ApplyTagValue(lTagValue);
    if (SUCCEEDED(hr)) {
        hr = pTagFile->QueryInterface(IID_ITagProperties, reinterpret_cast<void **>(&pStore));
    }
    if (SUCCEEDED(hr)) {
        hr = pStore->Open(bstrPath, QCOMP_TAG_OPEN_WRITE);
    }
    if (SUCCEEDED(hr)) {
        hr = CopyTagProperties(pProperties, pStore);
    }
    if (SUCCEEDED(hr)) {
        hr = pStore->Close();
    }
    // Non-null once QueryInterface succeeded, whatever failed later, so the reference is given
    // back on every path.
    if (pStore != nullptr) {
        pStore->Release();
    }
    pTagFile->Release();
    return hr;
}

HRESULT CEncoderBase::CopyTagProperties(ITagProperties *pSource, ITagProperties *pStore)
{
    LONG lCount = 0;
    const HRESULT hr = pSource->GetCount(&lCount);
    if (FAILED(hr)) {
        return hr;
    }
    for (LONG i = 0; i < lCount; ++i) {
        DWORD dwId = 0;
        DWORD cValues = 0;
        VARIANT *pValues = nullptr;
        if (FAILED(pSource->GetAt(i, &dwId, &cValues, &pValues)) || cValues == 0 || pValues == nullptr) {
            // A skipped entry may still have handed out an (empty) array, which is ours to free.
            CoTaskMemFree(pValues);
            continue;
        }
        if (dwId != kTagDroppedId1 && dwId != kTagDroppedId2) {
            // The result is not checked, so a property that the store refuses does not keep the
            // following ones from being copied.
            pStore->SetProperty(dwId, cValues, pValues);
        }
        FreePropertyValues(&cValues, &pValues);
    }
    return S_OK;
}

const CLSID &CEncoderBase::GetTagClassId(WORD wFormatCode)
{
    const CLSID *pTagClass = FindOutputFormat(wFormatCode).pTagClass;
    return pTagClass != nullptr ? *pTagClass : GUID_NULL;
}

// Zeroing both makes a second call on the same variables do nothing.
void CEncoderBase::FreePropertyValues(DWORD *pcValues, VARIANT **ppValues)
{
    if (pcValues == nullptr || ppValues == nullptr) {
        return;
    }
    if (*ppValues != nullptr) {
        for (DWORD i = 0; i < *pcValues; ++i) {
            VariantClear(&(*ppValues)[i]);
        }
        CoTaskMemFree(*ppValues);
    }
    *pcValues = 0;
    *ppValues = nullptr;
}

// Copies by the BSTR's own byte length, so embedded null characters survive. The caller owns the
// copy and frees it with SysFreeString.
HRESULT CEncoderBase::CopyPath(BSTR bstrPath, BSTR *pbstrCopy)
{
    if (pbstrCopy == nullptr) {
        return E_POINTER;
    }
    *pbstrCopy = nullptr;
    if (bstrPath == nullptr) {
        return S_OK;
    }
    *pbstrCopy = SysAllocStringByteLen(reinterpret_cast<LPCSTR>(bstrPath), SysStringByteLen(bstrPath));
    return *pbstrCopy != nullptr ? S_OK : E_OUTOFMEMORY;
}

void CEncoderBase::FileIdTextToBytes(const char *pszText, BYTE *pbFileId)
{
    for (UINT i = 0; i < QCOMP_FILE_ID_BYTES; ++i) {
        // Each pair gets its own terminator, or strtoul would read on into the following digits.
        // "3F" gives 63, and a pair that does not start as a number gives 0.
        const char szDigits[3] = {pszText[2 * i], pszText[2 * i + 1], '\0'};
        pbFileId[i] = static_cast<BYTE>(std::strtoul(szDigits, nullptr, 16) & 0xFFu);
    }
}

void CEncoderBase::FileIdBytesToText(const BYTE *pbFileId, char *pszText)
{
    for (UINT i = 0; i < QCOMP_FILE_ID_BYTES; ++i) {
        // The size 3 covers two digits and a null that the next round overwrites, so the text
        // needs 41 bytes in all.
        std::snprintf(pszText + 2 * i, 3, "%02X", static_cast<unsigned>(pbFileId[i]));
    }
    pszText[2 * QCOMP_FILE_ID_BYTES] = '\0';
}

void CEncoderBase::GetContextFileId(BYTE *pbFileId) const { FileIdTextToBytes(m_pContext->m_szFileId, pbFileId); }

void CEncoderBase::StoreContextFileId(const BYTE *pbFileId) { FileIdBytesToText(pbFileId, m_pContext->m_szFileId); }

void CEncoderBase::AddSamplesWritten(UINT cbWritten) { m_pContext->AddBytesWritten(cbWritten); }
