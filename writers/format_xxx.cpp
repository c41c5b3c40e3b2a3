#include "writers/format_xxx.h"

#include <quarnel/quarnelconv.h>

#include <cstring>
#include <vector>

namespace {

// Clears and frees the value array of each record.
void FreeValueArrays(DWORD cProperties, TAG_PROPERTY *pProperties)
{
    for (DWORD i = 0; i < cProperties; ++i) {
        CEncoderBase::FreePropertyValues(&pProperties[i].cValues, &pProperties[i].pValues);
    }
}

// Opens the property store of the tag component for wFormatCode on the closed output file.
HRESULT OpenTagStore(LONG lTagValue, WORD wFormatCode, BSTR bstrPath, ITagFile **ppTagFile, ITagProperties **ppStore)
{
    // Interfaces obtained before a failing step stay in the output pointers; nothing is released
    // here, so the caller must release both whatever the result.
    HRESULT hr = CoCreateInstance(CEncoderBase::GetTagClassId(wFormatCode), nullptr, CLSCTX_ALL, IID_ITagFile,
                                  reinterpret_cast<void **>(ppTagFile));
    if (FAILED(hr)) {
        return hr;
    }
    hr = (*ppTagFile)->ApplyTagValue(lTagValue);
    if (FAILED(hr)) {
        return hr;
    }
    hr = (*ppTagFile)->QueryInterface(IID_ITagProperties, reinterpret_cast<void **>(ppStore));
    if (FAILED(hr)) {
        return hr;
    }
    return (*ppStore)->Open(bstrPath, QCOMP_TAG_OPEN_UPDATE);
}

// Reads the refreshed property and writes it back; the values are freed whatever SetProperty returns.
HRESULT RewriteProperty(ITagProperties *pStore, DWORD dwId)
{
    DWORD cValues = 0;
    VARIANT *pValues = nullptr;
    HRESULT hr = pStore->GetProperty(dwId, &cValues, &pValues);
    if (SUCCEEDED(hr)) {
        hr = pStore->SetProperty(dwId, cValues, pValues);
    }
    // Also reached when GetProperty fails, which is why the count and the pointer start as zero
    // and null.
    CEncoderBase::FreePropertyValues(&cValues, &pValues);
    if (FAILED(hr)) {
        return hr;
    }
    return pStore->Close();
}

} // namespace

CFormatXXX::CFormatXXX(IEncoderFactory *pFactory, DWORD dwFormat, UINT nBitRate, HRESULT *phr)
    : m_pEncoder(nullptr), m_dwFormat(kNoFormat)
{
    if (phr == nullptr) {
        return;
    }
    *phr = ObtainEncoder(pFactory, dwFormat, nBitRate);
}

CFormatXXX::~CFormatXXX() { ReleaseEncoder(); }

HRESULT CFormatXXX::ObtainEncoder(IEncoderFactory *pFactory, DWORD dwFormat, UINT nBitRate)
{
    if (pFactory == nullptr) {
        return E_NOINTERFACE;
    }
    DWORD cFormats = 0;
    DWORD *pFormats = nullptr;
    HRESULT hr = pFactory->GetSupportedFormats(&cFormats, &pFormats);
    if (SUCCEEDED(hr)) {
        // From here E_INVALIDARG covers both an unlisted format and matching entries that all
        // failed, because hrEntry is kept only on success. If the list is A, B, B and B is wanted,
        // a failure at the first B still lets the second be tried.
        hr = E_INVALIDARG;
        for (DWORD i = 0; pFormats != nullptr && i < cFormats; ++i) {
            if (pFormats[i] != dwFormat) {
                continue;
            }
            const HRESULT hrEntry = CreateListedEncoder(pFactory, dwFormat, nBitRate);
            if (SUCCEEDED(hrEntry)) {
                m_dwFormat = dwFormat;
                hr = hrEntry;
                break;
            }
        }
    }
    CoTaskMemFree(pFormats);
    return hr;
}

HRESULT CFormatXXX::CreateListedEncoder(IEncoderFactory *pFactory, DWORD dwFormat, UINT nBitRate)
{
    IEncoderCreator *pCreator = nullptr;
    HRESULT hr = pFactory->QueryInterface(IID_IEncoderCreator, reinterpret_cast<void **>(&pCreator));
    if (FAILED(hr)) {
        return hr;
    }
    IStream *pStream = nullptr;
    hr = pCreator->CreateEncoder(dwFormat, nBitRate, IID_IHostEncoder, &pStream);
    if (SUCCEEDED(hr)) {
        // The call below overwrites m_pEncoder, so a reference already held there has to be given
        // up first.
        ReleaseEncoder();
        // This call consumes the stream reference, which is why Release appears only in the branch
        // that does not get here.
        hr = CoGetInterfaceAndReleaseStream(pStream, IID_IHostEncoder, reinterpret_cast<void **>(&m_pEncoder));
    } else if (pStream != nullptr) {
        pStream->Release();
    }
    pCreator->Release();
    return hr;
}

void CFormatXXX::ReleaseEncoder() { ReleaseAndClear(&m_pEncoder); }

WORD CFormatXXX::FormatCode() const { return static_cast<WORD>(m_dwFormat >> 16); }

HRESULT CFormatXXX::StartWriting(CWriterContext *pContext)
{
    if (pContext == nullptr) {
        return E_POINTER;
    }
    if (m_pEncoder == nullptr) {
        return E_UNEXPECTED;
    }
    HRESULT hr = SetContext(pContext);
    if (FAILED(hr)) {
        return hr;
    }
    // Metadata is a courtesy: the conversion goes on without it.
    WriteTags(pContext->m_lTagValue, pContext->m_pTagProperties, FormatCode(), pContext->m_bstrFileName);
    hr = m_pEncoder->InitEncoder(kInitFlags);
    if (FAILED(hr)) {
        return hr;
    }
    return OpenEncoderFile();
}

HRESULT CFormatXXX::OpenEncoderFile()
{
    ENCODER_PARAMS params = {};
    params.cbSize = sizeof(ENCODER_PARAMS);
    params.wVersion = kParamsVersion;
    params.dwStreamParam = m_pContext->m_dwStreamParam;

    ITagProperties *pSource = m_pContext->m_pTagProperties;
    DWORD cProperties = 0;
    TAG_PROPERTY *pProperties = nullptr;
    CollectProperties(pSource, &cProperties, &pProperties);
    if (pSource != nullptr) {
        pSource->Close();
    }
    DWORD dwResult1 = 0;
    DWORD dwResult2 = 0;
    BYTE *pbReturned = nullptr;
    const HRESULT hr = m_pEncoder->OpenFile(m_pContext->m_bstrFileName, &params, cProperties, pProperties, &dwResult1,
                                            &dwResult2, &pbReturned);
    FreeProperties(cProperties, pProperties);
    CoTaskMemFree(pbReturned);
    return hr;
}

HRESULT CFormatXXX::CollectProperties(ITagProperties *pSource, DWORD *pcProperties, TAG_PROPERTY **ppProperties)
{
    if (pcProperties == nullptr || ppProperties == nullptr) {
        return E_POINTER;
    }
    *pcProperties = 0;
    *ppProperties = nullptr;
    if (pSource == nullptr) {
        return S_OK;
    }
    LONG lCount = 0;
    const HRESULT hr = pSource->GetCount(&lCount);
    if (FAILED(hr)) {
        return hr;
    }
    std::vector<TAG_PROPERTY> collected;
    for (LONG i = 0; i < lCount; ++i) {
        TAG_PROPERTY property = {};
        // An entry is kept only if it was read and has values; three entries of which one is empty
        // give two records. The order of the source is preserved.
        if (SUCCEEDED(pSource->GetAt(i, &property.dwId, &property.cValues, &property.pValues)) &&
            property.cValues > 0 && property.pValues != nullptr) {
            collected.push_back(property);
        } else {
            CoTaskMemFree(property.pValues);
        }
    }
    if (collected.empty()) {
        return S_OK;
    }
    const size_t cbArray = collected.size() * sizeof(TAG_PROPERTY);
    auto *pArray = static_cast<TAG_PROPERTY *>(CoTaskMemAlloc(cbArray));
    if (pArray == nullptr) {
        // The vector destroys only its records, not the value arrays they point to, so those need
        // freeing here when no array can take them over.
        FreeValueArrays(static_cast<DWORD>(collected.size()), collected.data());
        return E_OUTOFMEMORY;
    }
    // Copies the pValues pointers, not the values behind them. The vector leaves those alone when
    // it goes, so the new array becomes their one owner and FreeProperties must release it.
    std::memcpy(pArray, collected.data(), cbArray);
    *pcProperties = static_cast<DWORD>(collected.size());
    *ppProperties = pArray;
    return S_OK;
}

void CFormatXXX::FreeProperties(DWORD cProperties, TAG_PROPERTY *pProperties)
{
    if (pProperties == nullptr) {
        return;
    }
    FreeValueArrays(cProperties, pProperties);
    CoTaskMemFree(pProperties);
}

HRESULT CFormatXXX::WriteBlock()
{
    if (m_pContext == nullptr || m_pEncoder == nullptr) {
        return E_UNEXPECTED;
    }
    const HRESULT hr = m_pEncoder->Write(BlockSize(), BlockData());
    if (FAILED(hr)) {
        m_pContext->SetWriterStatus(QCONV_STATUS_FAILED);
        return hr;
    }
    AddSamplesWritten(BlockSize());
    return hr;
}

HRESULT CFormatXXX::FinishWriting(BOOL bComplete)
{
    if (m_pContext == nullptr || m_pEncoder == nullptr) {
        return E_UNEXPECTED;
    }
    HRESULT hrEnd = QCONV_E_NOT_COMPLETED;
    if (bComplete) {
        const HRESULT hr = m_pEncoder->WriteLast(PendingBytes(), BlockData(), kLastFlags);
        if (FAILED(hr)) {
            return hr;
        }
        hrEnd = S_OK;
    }
    const HRESULT hr = m_pEncoder->End(hrEnd);
    if (FAILED(hr)) {
        return hr;
    }
    // A refresh that fails leaves a complete file without the refreshed property.
    RefreshTagProperty(m_pContext->m_lTagValue, FormatCode(), m_pContext->m_bstrFileName);
    return S_OK;
}

HRESULT CFormatXXX::RefreshTagProperty(LONG lTagValue, WORD wFormatCode, BSTR bstrPath)
{
    if (bstrPath == nullptr) {
        return E_POINTER;
    }
    ITagFile *pTagFile = nullptr;
    ITagProperties *pStore = nullptr;
    HRESULT hr = OpenTagStore(lTagValue, wFormatCode, bstrPath, &pTagFile, &pStore);
    if (SUCCEEDED(hr)) {
        hr = RewriteProperty(pStore, kRefreshedPropertyId);
    }
    // OpenTagStore fills these pointers one after the other from null, so this shared cleanup
    // serves success and a failure at either step.
    ReleaseAndClear(&pStore);
    ReleaseAndClear(&pTagFile);
    return hr;
}
