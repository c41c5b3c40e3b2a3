// CFormatXXX: writes every output format code that has no writer of its own,
// through an encoder that the host's encoder factory creates for the format
// value. The encoder arrives marshalled in a stream; the writer gives it the
// output path, a parameter record and the host's metadata properties, feeds
// it the PCM blocks and ends it. The tag step runs before the file is opened
// and a property refresh after it is closed.
#pragma once

#include "writers/encoder_base.h"

class CFormatXXX : public CEncoderBase {
public:
    // Obtains the encoder for dwFormat from pFactory; *phr reports the outcome
    // (S_OK, E_NOINTERFACE without a factory, E_INVALIDARG when no listed
    // entry gave an encoder, or the factory's failure).
    CFormatXXX(IEncoderFactory *pFactory, DWORD dwFormat, UINT nBitRate, HRESULT *phr);
    ~CFormatXXX() override;

    HRESULT StartWriting(CWriterContext *pContext) override;
    HRESULT FinishWriting(BOOL bComplete) override;
    HRESULT WriteBlock() override;

    // The metadata properties of pSource that have values, as a task-memory
    // array of records whose value arrays belong to it (see FreeProperties).
    static HRESULT CollectProperties(ITagProperties *pSource, DWORD *pcProperties, TAG_PROPERTY **ppProperties);
    // Clears and frees every value array of the records, then the array.
    static void FreeProperties(DWORD cProperties, TAG_PROPERTY *pProperties);
    // Re-reads and rewrites the refreshed property of the closed output file.
    static HRESULT RefreshTagProperty(LONG lTagValue, WORD wFormatCode, BSTR bstrPath);

    // Record version and the flag words of the encoder calls.
    static constexpr WORD kParamsVersion = 1;
    static constexpr DWORD kInitFlags = 1;
    static constexpr DWORD kLastFlags = 1;
    // The property that the refresh rewrites.
    static constexpr DWORD kRefreshedPropertyId = QTAG_DURATION_MS;
    static constexpr DWORD kNoFormat = 0xFFFFFFFF;

    IHostEncoder *m_pEncoder;
    DWORD m_dwFormat;

private:
    HRESULT ObtainEncoder(IEncoderFactory *pFactory, DWORD dwFormat, UINT nBitRate);
    HRESULT CreateListedEncoder(IEncoderFactory *pFactory, DWORD dwFormat, UINT nBitRate);
    void ReleaseEncoder();
    WORD FormatCode() const;
    HRESULT OpenEncoderFile();
};
