#include "tests/components/host_encoder_doubles.h"

#include <cstring>
#include <string>

namespace {

// Joins the seven fields with slashes, cbSize first, so that a test compares the whole structure
// as one string: 32, 1, 0, 5, 0, 0, 0 become "32/1/0/5/0/0/0". The text "null" keeps a missing
// structure apart from a zeroed one.
std::string ParamsText(const ENCODER_PARAMS *pParams)
{
    if (pParams == nullptr) {
        return "null";
    }
    return std::to_string(pParams->cbSize) + "/" + std::to_string(pParams->wVersion) + "/" +
           std::to_string(pParams->wReserved) + "/" + std::to_string(pParams->dwStreamParam) + "/" +
           std::to_string(pParams->dwReserved1) + "/" + std::to_string(pParams->dwReserved2) + "/" +
           std::to_string(pParams->dwReserved3);
}

// A null array gives "none" whatever the count says, while an array with count 0 gives an empty
// text. OpenFile records the count separately, so the two can be told apart.
std::string PropertiesText(DWORD cProperties, const TAG_PROPERTY *pProperties)
{
    if (pProperties == nullptr) {
        return "none";
    }
    std::string text;
    for (DWORD i = 0; i < cProperties; ++i) {
        const TAG_PROPERTY &property = pProperties[i];
        // The separator goes in front of every entry but the first, so two entries are joined by
        // one ";" and none trails.
        text += (i > 0 ? ";" : "") + HexText(property.dwId) + "/" + std::to_string(property.dwReserved) + "=" +
                ValuesText(property.cValues, property.pValues);
    }
    return text;
}

} // namespace

CHostEncoderDouble::CHostEncoderDouble(std::shared_ptr<CCallJournal> pJournal) : m_pJournal(std::move(pJournal)) {}

CHostEncoderDouble::~CHostEncoderDouble()
{
    // The file is still open here when End was not called after OpenFile.
    if (m_pFile != nullptr) {
        std::fclose(m_pFile);
    }
}

STDMETHODIMP CHostEncoderDouble::InitEncoder(DWORD dwFlags)
{
    return m_pJournal->Record("Host.InitEncoder", std::to_string(dwFlags));
}

STDMETHODIMP CHostEncoderDouble::Reserved4() { return E_NOTIMPL; }

STDMETHODIMP CHostEncoderDouble::OpenFile(BSTR bstrPath, const ENCODER_PARAMS *pParams, DWORD cProperties,
                                          const TAG_PROPERTY *pProperties, DWORD *pdwResult1, DWORD *pdwResult2,
                                          BYTE **ppBlock)
{
    // Runs before the scripted result is known, so the path is noted even for a call that fails.
    m_pJournal->NotePath("Host.OpenFile", bstrPath);
    const HRESULT hr = m_pJournal->Record("Host.OpenFile", PathText(bstrPath) + "," + ParamsText(pParams) + "," +
                                                               std::to_string(cProperties) + "," +
                                                               PropertiesText(cProperties, pProperties));
    if (FAILED(hr)) {
        return hr;
    }
    // Checked after Record, so a call with a null pointer still leaves its journal entry.
    if (bstrPath == nullptr || pdwResult1 == nullptr || pdwResult2 == nullptr || ppBlock == nullptr) {
        return E_POINTER;
    }
    *pdwResult1 = 1;
    *pdwResult2 = 2;
    // A block of task memory that the caller frees.
    *ppBlock = static_cast<BYTE *>(CoTaskMemAlloc(16));
    // Mode "wb" empties an existing file, so none of its earlier bytes remain.
    m_pFile = std::fopen(PathText(bstrPath).c_str(), "wb");
    return m_pFile != nullptr ? S_OK : E_ACCESSDENIED;
}

STDMETHODIMP CHostEncoderDouble::Write(DWORD cbData, const BYTE *pbData)
{
    const HRESULT hr = m_pJournal->Record("Host.Write", std::to_string(cbData));
    // A scripted failure leaves the file as it was.
    return FAILED(hr) ? hr : Append(pbData, cbData);
}

STDMETHODIMP CHostEncoderDouble::WriteLast(DWORD cbData, const BYTE *pbData, DWORD dwFlags)
{
    const HRESULT hr = m_pJournal->Record("Host.WriteLast", std::to_string(cbData) + "," + std::to_string(dwFlags));
    return FAILED(hr) ? hr : Append(pbData, cbData);
}

STDMETHODIMP CHostEncoderDouble::End(HRESULT hrEnd)
{
    // The cast makes a failure code, which is negative as an HRESULT, appear as its unsigned bit
    // pattern.
    const HRESULT hr = m_pJournal->Record("Host.End", HexText(static_cast<DWORD>(hrEnd)));
    // The file is closed even if End is scripted to fail. Clearing the pointer keeps the
    // destructor from closing it twice and makes a later write fail in Append.
    if (m_pFile != nullptr) {
        std::fclose(m_pFile);
        m_pFile = nullptr;
    }
    return hr;
}

HRESULT CHostEncoderDouble::Append(const BYTE *pbData, DWORD cbData)
{
    // Writing needs an open file. A null pointer is accepted only together with a length of 0.
    if (m_pFile == nullptr || (cbData > 0 && pbData == nullptr)) {
        return E_UNEXPECTED;
    }
    std::fwrite(pbData, 1, cbData, m_pFile);
    // Flushing lets a test read the bytes while the encoder still has the file open.
    std::fflush(m_pFile);
    return S_OK;
}

CEncoderFactoryDouble::CEncoderFactoryDouble(std::shared_ptr<CCallJournal> pJournal, std::vector<DWORD> formats)
    : m_pJournal(std::move(pJournal)), m_formats(std::move(formats))
{}

STDMETHODIMP CEncoderFactoryDouble::Reserved3() { return E_NOTIMPL; }

// The array is task memory that passes to the caller. The extra byte keeps the requested size
// above zero when the format list is empty.
STDMETHODIMP CEncoderFactoryDouble::GetSupportedFormats(DWORD *pcFormats, DWORD **ppFormats)
{
    const HRESULT hr = m_pJournal->Record("Factory.GetSupportedFormats");
    if (FAILED(hr)) {
        return hr;
    }
    *pcFormats = static_cast<DWORD>(m_formats.size());
    *ppFormats = static_cast<DWORD *>(CoTaskMemAlloc(m_formats.size() * sizeof(DWORD) + 1));
    std::memcpy(*ppFormats, m_formats.data(), m_formats.size() * sizeof(DWORD));
    return S_OK;
}

STDMETHODIMP CEncoderFactoryDouble::CreateEncoder(DWORD dwFormat, DWORD dwBitRate, REFIID riid, IStream **ppStream)
{
    const std::string iid = riid == IID_IHostEncoder ? "IHostEncoder" : "other";
    const HRESULT hr =
        m_pJournal->Record("Factory.CreateEncoder", HexText(dwFormat) + "," + std::to_string(dwBitRate) + "," + iid);
    *ppStream = nullptr;
    if (FAILED(hr)) {
        return hr;
    }
    auto *pEncoder = new CHostEncoderDouble(m_pJournal);
    const HRESULT hrMarshal = CoMarshalInterThreadInterfaceInStream(riid, pEncoder, ppStream);
    // Gives up the reference held here. After a successful marshal the stream keeps the encoder
    // alive until it is unmarshalled.
    pEncoder->Release();
    return hrMarshal;
}
