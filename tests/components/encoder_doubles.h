// Scripted doubles of the encoder components: the Tamo encoder, the MPEG-4
// audio encoder and the Vexa container writer. Each records its calls in a
// journal, fails on demand, and, like the real components, creates the output
// file named in OpenOutput: the 20 identifier bytes followed by every byte
// handed to Encode.
#pragma once

#include <quarnel/components.h>

#include <cstdio>
#include <initializer_list>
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
    // The arguments recorded as a comma-separated list.
    HRESULT Call(const char *pszMethod, std::initializer_list<DWORD> args);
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

// The four methods that the three encoder interfaces declare alike.
template <class... TEntries>
class TEncoderDouble : public TDoubleObject<TEntries...> {
public:
    STDMETHODIMP InitEncoder(DWORD dwBitRate, DWORD dwCodecIndex, DWORD dwReserved) override
    {
        return m_core.Call("InitEncoder", {dwBitRate, dwCodecIndex, dwReserved});
    }
    STDMETHODIMP OpenOutput(BSTR bstrPath, DWORD dwOption, DWORD dwReserved1, DWORD dwReserved2, DWORD *pdwResult,
                            BYTE *pbFileId) override
    {
        return m_core.Open("OpenOutput", bstrPath, dwOption, dwReserved1, dwReserved2, pdwResult, nullptr, pbFileId);
    }
    STDMETHODIMP Encode(const BYTE *pbData, DWORD cbData, DWORD dwFlags) override
    {
        return m_core.Encode(pbData, cbData, dwFlags);
    }
    STDMETHODIMP OpenOutputWithId(BSTR bstrPath, DWORD dwOption, DWORD dwReserved1, DWORD dwReserved2, DWORD *pdwResult,
                                  const BYTE *pbFileId) override
    {
        return m_core.Open("OpenOutputWithId", bstrPath, dwOption, dwReserved1, dwReserved2, pdwResult, pbFileId,
                           nullptr);
    }

protected:
    TEncoderDouble(std::shared_ptr<CCallJournal> pJournal, std::string name)
        : m_core(std::move(pJournal), std::move(name))
    {}

    CEncoderDoubleCore m_core;
};

// Hands out ITamoFileId only when its query is let through.
class CTamoEncoderDouble : public TEncoderDouble<TIid<ITamoFileId, IID_ITamoEncoder>> {
public:
    explicit CTamoEncoderDouble(std::shared_ptr<CCallJournal> pJournal);

    STDMETHODIMP QueryInterface(REFIID riid, void **ppv) override;
    STDMETHODIMP InitEncoderMode(DWORD dwBitRate, DWORD dwCodecIndex, DWORD dwReserved, DWORD dwMode) override;
};

class CMp4EncoderDouble : public TEncoderDouble<TIid<IMp4Encoder, IID_IMp4Encoder>> {
public:
    explicit CMp4EncoderDouble(std::shared_ptr<CCallJournal> pJournal) : TEncoderDouble(std::move(pJournal), "Mp4") {}
};

// Answers IVexaWriter and IVexaFileId with one table and IVexaWriterEx with
// another; IVexaFileId only when its query is let through.
class CVexaWriterDouble
    : public TEncoderDouble<TIid<IVexaFileId, IID_IVexaWriter>, TIid<IVexaWriterEx, IID_IVexaWriterEx>> {
public:
    explicit CVexaWriterDouble(std::shared_ptr<CCallJournal> pJournal);

    STDMETHODIMP QueryInterface(REFIID riid, void **ppv) override;
    STDMETHODIMP InitEncoderLevel(DWORD dwLevel, DWORD dwReserved) override;

    IUnknown *Unknown() { return static_cast<IVexaFileId *>(this); }
};
