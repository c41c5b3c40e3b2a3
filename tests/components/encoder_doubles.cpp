#include "tests/components/encoder_doubles.h"

#include <qrt/strings.h>

#include <cstring>

const BYTE kGeneratedFileId[QCOMP_FILE_ID_BYTES] = {0x5A, 0x01, 0xF0, 0x7C, 0x00, 0x9B, 0x3E, 0xC4, 0x12, 0xAD,
                                                    0x66, 0x0F, 0xE1, 0x28, 0x93, 0x4D, 0xB7, 0x70, 0x0A, 0xFF};

std::string GeneratedFileIdText()
{
    return FileIdText(kGeneratedFileId);
}

namespace {

std::string Join(std::initializer_list<DWORD> values)
{
    std::string text;
    for (DWORD value : values) {
        text += (text.empty() ? "" : ",") + std::to_string(value);
    }
    return text;
}

} // namespace

CEncoderDoubleCore::CEncoderDoubleCore(std::shared_ptr<CCallJournal> pJournal, std::string name)
    : m_pJournal(std::move(pJournal)), m_name(std::move(name))
{
}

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

HRESULT CEncoderDoubleCore::Open(const char *pszMethod, BSTR bstrPath, DWORD dwOption, DWORD dwReserved1,
                                 DWORD dwReserved2, DWORD *pdwResult, const BYTE *pbIdIn, BYTE *pbIdOut)
{
    std::string args = PathText(bstrPath) + "," + Join({dwOption, dwReserved1, dwReserved2});
    if (pbIdIn != nullptr) {
        args += "," + FileIdText(pbIdIn);
    }
    m_pJournal->NotePath(m_name + "." + pszMethod, bstrPath);
    const HRESULT hr = Call(pszMethod, args);
    if (FAILED(hr)) {
        return hr;
    }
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
    std::fflush(m_pFile);
    return S_OK;
}

HRESULT CEncoderDoubleCore::Encode(const BYTE *pbData, DWORD cbData, DWORD dwFlags)
{
    const HRESULT hr = Call("Encode", Join({cbData, dwFlags}));
    if (FAILED(hr)) {
        return hr;
    }
    if (m_pFile == nullptr || (cbData > 0 && pbData == nullptr)) {
        return E_UNEXPECTED;
    }
    std::fwrite(pbData, 1, cbData, m_pFile);
    std::fflush(m_pFile);
    return S_OK;
}

HRESULT CEncoderDoubleCore::QueryFileId(const char *pszInterface)
{
    return Call("QueryInterface", pszInterface);
}

// Tamo encoder.

CTamoEncoderDouble::CTamoEncoderDouble(std::shared_ptr<CCallJournal> pJournal) : m_core(std::move(pJournal), "Tamo")
{
}

STDMETHODIMP CTamoEncoderDouble::QueryInterface(REFIID riid, void **ppv)
{
    if (riid == IID_IUnknown || riid == IID_ITamoEncoder) {
        return Hand(static_cast<ITamoEncoder *>(this), ppv);
    }
    if (riid == IID_ITamoFileId) {
        return SUCCEEDED(m_core.QueryFileId("ITamoFileId")) ? Hand(static_cast<ITamoFileId *>(this), ppv)
                                                            : Refuse(ppv);
    }
    return Refuse(ppv);
}

STDMETHODIMP CTamoEncoderDouble::InitEncoder(DWORD dwBitRate, DWORD dwCodecIndex, DWORD dwReserved)
{
    return m_core.Call("InitEncoder", Join({dwBitRate, dwCodecIndex, dwReserved}));
}

STDMETHODIMP CTamoEncoderDouble::OpenOutput(BSTR bstrPath, DWORD dwOption, DWORD dwReserved1, DWORD dwReserved2,
                                            DWORD *pdwResult, BYTE *pbFileId)
{
    return m_core.Open("OpenOutput", bstrPath, dwOption, dwReserved1, dwReserved2, pdwResult, nullptr, pbFileId);
}

STDMETHODIMP CTamoEncoderDouble::Encode(const BYTE *pbData, DWORD cbData, DWORD dwFlags)
{
    return m_core.Encode(pbData, cbData, dwFlags);
}

STDMETHODIMP CTamoEncoderDouble::InitEncoderMode(DWORD dwBitRate, DWORD dwCodecIndex, DWORD dwReserved, DWORD dwMode)
{
    return m_core.Call("InitEncoderMode", Join({dwBitRate, dwCodecIndex, dwReserved, dwMode}));
}

STDMETHODIMP CTamoEncoderDouble::OpenOutputWithId(BSTR bstrPath, DWORD dwOption, DWORD dwReserved1,
                                                  DWORD dwReserved2, DWORD *pdwResult, const BYTE *pbFileId)
{
    return m_core.Open("OpenOutputWithId", bstrPath, dwOption, dwReserved1, dwReserved2, pdwResult, pbFileId,
                       nullptr);
}

// MPEG-4 encoder.

CMp4EncoderDouble::CMp4EncoderDouble(std::shared_ptr<CCallJournal> pJournal) : m_core(std::move(pJournal), "Mp4") {}

STDMETHODIMP CMp4EncoderDouble::QueryInterface(REFIID riid, void **ppv)
{
    if (riid == IID_IUnknown || riid == IID_IMp4Encoder) {
        return Hand(static_cast<IMp4Encoder *>(this), ppv);
    }
    return Refuse(ppv);
}

STDMETHODIMP CMp4EncoderDouble::InitEncoder(DWORD dwBitRate, DWORD dwCodecIndex, DWORD dwReserved)
{
    return m_core.Call("InitEncoder", Join({dwBitRate, dwCodecIndex, dwReserved}));
}

STDMETHODIMP CMp4EncoderDouble::OpenOutput(BSTR bstrPath, DWORD dwOption, DWORD dwReserved1, DWORD dwReserved2,
                                           DWORD *pdwResult, BYTE *pbFileId)
{
    return m_core.Open("OpenOutput", bstrPath, dwOption, dwReserved1, dwReserved2, pdwResult, nullptr, pbFileId);
}

STDMETHODIMP CMp4EncoderDouble::Encode(const BYTE *pbData, DWORD cbData, DWORD dwFlags)
{
    return m_core.Encode(pbData, cbData, dwFlags);
}

STDMETHODIMP CMp4EncoderDouble::OpenOutputWithId(BSTR bstrPath, DWORD dwOption, DWORD dwReserved1, DWORD dwReserved2,
                                                 DWORD *pdwResult, const BYTE *pbFileId)
{
    return m_core.Open("OpenOutputWithId", bstrPath, dwOption, dwReserved1, dwReserved2, pdwResult, pbFileId,
                       nullptr);
}

// Vexa container writer.

CVexaWriterDouble::CVexaWriterDouble(std::shared_ptr<CCallJournal> pJournal) : m_core(std::move(pJournal), "Vexa") {}

STDMETHODIMP CVexaWriterDouble::QueryInterface(REFIID riid, void **ppv)
{
    if (riid == IID_IUnknown || riid == IID_IVexaWriter) {
        return Hand(static_cast<IVexaFileId *>(this), ppv);
    }
    if (riid == IID_IVexaWriterEx) {
        return Hand(static_cast<IVexaWriterEx *>(this), ppv);
    }
    if (riid == IID_IVexaFileId) {
        return SUCCEEDED(m_core.QueryFileId("IVexaFileId")) ? Hand(static_cast<IVexaFileId *>(this), ppv)
                                                            : Refuse(ppv);
    }
    return Refuse(ppv);
}

STDMETHODIMP CVexaWriterDouble::InitEncoderLevel(DWORD dwLevel, DWORD dwReserved)
{
    return m_core.Call("InitEncoderLevel", Join({dwLevel, dwReserved}));
}

STDMETHODIMP CVexaWriterDouble::OpenOutput(BSTR bstrPath, DWORD dwOption, DWORD dwReserved1, DWORD dwReserved2,
                                           DWORD *pdwResult, BYTE *pbFileId)
{
    return m_core.Open("OpenOutput", bstrPath, dwOption, dwReserved1, dwReserved2, pdwResult, nullptr, pbFileId);
}

STDMETHODIMP CVexaWriterDouble::Encode(const BYTE *pbData, DWORD cbData, DWORD dwFlags)
{
    return m_core.Encode(pbData, cbData, dwFlags);
}

STDMETHODIMP CVexaWriterDouble::InitEncoder(DWORD dwBitRate, DWORD dwCodecIndex, DWORD dwReserved)
{
    return m_core.Call("InitEncoder", Join({dwBitRate, dwCodecIndex, dwReserved}));
}

STDMETHODIMP CVexaWriterDouble::OpenOutputWithId(BSTR bstrPath, DWORD dwOption, DWORD dwReserved1, DWORD dwReserved2,
                                                 DWORD *pdwResult, const BYTE *pbFileId)
{
    return m_core.Open("OpenOutputWithId", bstrPath, dwOption, dwReserved1, dwReserved2, pdwResult, pbFileId,
                       nullptr);
}
