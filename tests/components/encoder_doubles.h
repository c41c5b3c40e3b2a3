// Scripted doubles of the encoder components: the Tamo encoder, the MPEG-4
// audio encoder and the Vexa container writer. Each records its calls in a
// journal, fails on demand, and, like the real components, creates the output
// file named in OpenOutput: the 20 identifier bytes followed by every byte
// handed to Encode.
#pragma once

#include <quarnel/components.h>

#include <cstdio>
#include <memory>
#include <string>

#include "tests/components/call_journal.h"
#include "tests/components/double_object.h"

// The identifier that the doubles generate in OpenOutput.
extern const BYTE kGeneratedFileId[QCOMP_FILE_ID_BYTES];
std::string GeneratedFileIdText();

// What the three encoder doubles share: journal entries, the output file and the identifier.
class CEncoderDoubleCore {
public:
    CEncoderDoubleCore(std::shared_ptr<CCallJournal> pJournal, std::string name);
    ~CEncoderDoubleCore();
    CEncoderDoubleCore(const CEncoderDoubleCore &) = delete;
    CEncoderDoubleCore &operator=(const CEncoderDoubleCore &) = delete;

    HRESULT Call(const char *pszMethod, const std::string &args);
    // OpenOutput (pbIdIn null: the identifier is generated into pbIdOut) and OpenOutputWithId.
    HRESULT Open(const char *pszMethod, BSTR bstrPath, DWORD dwOption, DWORD dwReserved1, DWORD dwReserved2,
                 DWORD *pdwResult, const BYTE *pbIdIn, BYTE *pbIdOut);
    HRESULT Encode(const BYTE *pbData, DWORD cbData, DWORD dwFlags);
    HRESULT QueryFileId(const char *pszInterface);

private:
    std::shared_ptr<CCallJournal> m_pJournal;
    std::string m_name;
    FILE *m_pFile = nullptr;
};

class CTamoEncoderDouble : public TDoubleObject<ITamoFileId> {
public:
    explicit CTamoEncoderDouble(std::shared_ptr<CCallJournal> pJournal);

    STDMETHODIMP QueryInterface(REFIID riid, void **ppv) override;
    STDMETHODIMP InitEncoder(DWORD dwBitRate, DWORD dwCodecIndex, DWORD dwReserved) override;
    STDMETHODIMP OpenOutput(BSTR bstrPath, DWORD dwOption, DWORD dwReserved1, DWORD dwReserved2, DWORD *pdwResult,
                            BYTE *pbFileId) override;
    STDMETHODIMP Encode(const BYTE *pbData, DWORD cbData, DWORD dwFlags) override;
    STDMETHODIMP InitEncoderMode(DWORD dwBitRate, DWORD dwCodecIndex, DWORD dwReserved, DWORD dwMode) override;
    STDMETHODIMP OpenOutputWithId(BSTR bstrPath, DWORD dwOption, DWORD dwReserved1, DWORD dwReserved2,
                                  DWORD *pdwResult, const BYTE *pbFileId) override;

private:
    CEncoderDoubleCore m_core;
};

class CMp4EncoderDouble : public TDoubleObject<IMp4Encoder> {
public:
    explicit CMp4EncoderDouble(std::shared_ptr<CCallJournal> pJournal);

    STDMETHODIMP QueryInterface(REFIID riid, void **ppv) override;
    STDMETHODIMP InitEncoder(DWORD dwBitRate, DWORD dwCodecIndex, DWORD dwReserved) override;
    STDMETHODIMP OpenOutput(BSTR bstrPath, DWORD dwOption, DWORD dwReserved1, DWORD dwReserved2, DWORD *pdwResult,
                            BYTE *pbFileId) override;
    STDMETHODIMP Encode(const BYTE *pbData, DWORD cbData, DWORD dwFlags) override;
    STDMETHODIMP OpenOutputWithId(BSTR bstrPath, DWORD dwOption, DWORD dwReserved1, DWORD dwReserved2,
                                  DWORD *pdwResult, const BYTE *pbFileId) override;

private:
    CEncoderDoubleCore m_core;
};

// Answers IVexaWriter and IVexaFileId with one table and IVexaWriterEx with another.
class CVexaWriterDouble : public TDoubleObject<IVexaFileId, IVexaWriterEx> {
public:
    explicit CVexaWriterDouble(std::shared_ptr<CCallJournal> pJournal);

    STDMETHODIMP QueryInterface(REFIID riid, void **ppv) override;
    STDMETHODIMP InitEncoderLevel(DWORD dwLevel, DWORD dwReserved) override;
    STDMETHODIMP OpenOutput(BSTR bstrPath, DWORD dwOption, DWORD dwReserved1, DWORD dwReserved2, DWORD *pdwResult,
                            BYTE *pbFileId) override;
    STDMETHODIMP Encode(const BYTE *pbData, DWORD cbData, DWORD dwFlags) override;
    STDMETHODIMP InitEncoder(DWORD dwBitRate, DWORD dwCodecIndex, DWORD dwReserved) override;
    STDMETHODIMP OpenOutputWithId(BSTR bstrPath, DWORD dwOption, DWORD dwReserved1, DWORD dwReserved2,
                                  DWORD *pdwResult, const BYTE *pbFileId) override;

    IUnknown *Unknown() { return static_cast<IVexaFileId *>(this); }

private:
    CEncoderDoubleCore m_core;
};
