#include "tests/components/encoder_doubles.h"

#include <qrt/strings.h>

#include <cstring>

// Used whenever the caller supplies no identifier of its own.
const BYTE kGeneratedFileId[QCOMP_FILE_ID_BYTES] = {0x5A, 0x01, 0xF0, 0x7C, 0x00, 0x9B, 0x3E, 0xC4, 0x12, 0xAD,
                                                    0x66, 0x0F, 0xE1, 0x28, 0x93, 0x4D, 0xB7, 0x70, 0x0A, 0xFF};

std::string GeneratedFileIdText() { return FileIdText(kGeneratedFileId); }

namespace {

std::string Join(std::initializer_list<DWORD> values)
{
    std::string text;
    for (DWORD value : values) {
        // An empty text marks the first value, so {128000, 1, 0} becomes "128000,1,0" with no
        // leading comma.
        text += (text.empty() ? "" : ",") + std::to_string(value);
    }
    return text;
}

} // namespace

CEncoderDoubleCore::CEncoderDoubleCore(std::shared_ptr<CCallJournal> pJournal, std::string name)
    : m_pJournal(std::move(pJournal)), m_name(std::move(name))
{}

// The file stays open until the last reference goes, since no other method here closes it.
CEncoderDoubleCore::~CEncoderDoubleCore()
{
    if (m_pFile != nullptr) {
        std::fclose(m_pFile);
    }
}

HRESULT CEncoderDoubleCore::Call(const char *pszMethod, const std::string &args)
{
    return m_pJournal->Record(m_name + "." + pszMethod, args);
}

HRESULT CEncoderDoubleCore::Call(const char *pszMethod, std::initializer_list<DWORD> args)
{
    return Call(pszMethod, Join(args));
}

// Serves opening both with and without a given identifier. With pbIdIn null, pbIdOut must point to
// 20 writable bytes; otherwise pbIdOut is not touched.
HRESULT CEncoderDoubleCore::Open(const char *pszMethod, BSTR bstrPath, DWORD dwOption, DWORD dwReserved1,
                                 DWORD dwReserved2, DWORD *pdwResult, const BYTE *pbIdIn, BYTE *pbIdOut)
{
    std::string args = PathText(bstrPath) + "," + Join({dwOption, dwReserved1, dwReserved2});
    if (pbIdIn != nullptr) {
        args += "," + FileIdText(pbIdIn);
    }
    // Notes the pointer itself, before any failure can return, so a test can check which string
    // was passed and not just its text.
    m_pJournal->NotePath(m_name + "." + pszMethod, bstrPath);
    const HRESULT hr = Call(pszMethod, args);
    if (FAILED(hr)) {
        return hr;
    }
    // An object opens only one file: a second call is recorded but refused. The check follows the
    // journal entry, so bad arguments still show up in the log.
    if (pdwResult == nullptr || bstrPath == nullptr || m_pFile != nullptr) {
        return E_POINTER;
    }
    *pdwResult = 0x1234;
    const BYTE *pbId = pbIdIn;
    if (pbIdIn == nullptr) {
        std::memcpy(pbIdOut, kGeneratedFileId, QCOMP_FILE_ID_BYTES);
        pbId = kGeneratedFileId;
    }
    m_pFile = std::fopen(PathText(bstrPath).c_str(), "wb");
    if (m_pFile == nullptr) {
        return E_ACCESSDENIED;
    }
    std::fwrite(pbId, 1, QCOMP_FILE_ID_BYTES, m_pFile);
    // Flushing after each write lets a test read the file while the double is still alive.
    std::fflush(m_pFile);
    return S_OK;
}

HRESULT CEncoderDoubleCore::Encode(const BYTE *pbData, DWORD cbData, DWORD dwFlags)
{
    // Logged before anything is written, so a scripted failure leaves the file without this block.
    const HRESULT hr = Call("Encode", Join({cbData, dwFlags}));
    if (FAILED(hr)) {
        return hr;
    }
    // Needs an open file. A null pointer is accepted only with a length of zero.
    if (m_pFile == nullptr || (cbData > 0 && pbData == nullptr)) {
        return E_UNEXPECTED;
    }
    std::fwrite(pbData, 1, cbData, m_pFile);
    std::fflush(m_pFile);
    return S_OK;
}

HRESULT CEncoderDoubleCore::QueryFileId(const char *pszInterface) { return Call("QueryInterface", pszInterface); }

// Tamo encoder.

CTamoEncoderDouble::CTamoEncoderDouble(std::shared_ptr<CCallJournal> pJournal)
    : TEncoderDouble(std::move(pJournal), "Tamo")
{}

STDMETHODIMP CTamoEncoderDouble::QueryInterface(REFIID riid, void **ppv)
{
    // Only this query is logged here. A scripted failure of "Tamo.QueryInterface" skips the direct
    // answer and leaves the request to the base class.
    if (riid == IID_ITamoFileId && SUCCEEDED(m_core.QueryFileId("ITamoFileId"))) {
        return Hand(static_cast<ITamoFileId *>(this), ppv);
    }
    return TEncoderDouble::QueryInterface(riid, ppv);
}

STDMETHODIMP CTamoEncoderDouble::InitEncoderMode(DWORD dwBitRate, DWORD dwCodecIndex, DWORD dwReserved, DWORD dwMode)
{
    return m_core.Call("InitEncoderMode", {dwBitRate, dwCodecIndex, dwReserved, dwMode});
}

// Vexa container writer.

CVexaWriterDouble::CVexaWriterDouble(std::shared_ptr<CCallJournal> pJournal)
    : TEncoderDouble(std::move(pJournal), "Vexa")
{}

STDMETHODIMP CVexaWriterDouble::QueryInterface(REFIID riid, void **ppv)
{
    // Works as in the Tamo double, with the failure scripted under "Vexa.QueryInterface".
    if (riid == IID_IVexaFileId && SUCCEEDED(m_core.QueryFileId("IVexaFileId"))) {
        return Hand(static_cast<IVexaFileId *>(this), ppv);
    }
    return TEncoderDouble::QueryInterface(riid, ppv);
}

STDMETHODIMP CVexaWriterDouble::InitEncoderLevel(DWORD dwLevel, DWORD dwReserved)
{
    return m_core.Call("InitEncoderLevel", {dwLevel, dwReserved});
}
