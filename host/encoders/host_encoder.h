// CHostEncoder: the IHostEncoder the converter is handed for a format the
// host encodes, the same for every codec, over that codec's CHostEncoderCore.
// InitEncoder checks the PCM shape against the format's row; OpenFile opens
// the core on the converter's path; Write and WriteLast pass the PCM on; End
// completes the file or, when writing ends without completion, abandons it.
// Failures become HRESULTs the host can read (a full disk is ERROR_DISK_FULL)
// and, with their text, go to the report.
#pragma once

#include <quarnel/components.h>

#include <atomic>
#include <memory>

#include "host/encoders/encoder_core.h"
#include "host/encoders/host_encoder_report.h"

class CHostEncoder final : public IHostEncoder {
public:
    // A new encoder with one reference; null when memory is short.
    static CHostEncoder *Create(std::unique_ptr<CHostEncoderCore> pCore, const CEncoderSetup &setup,
                                std::shared_ptr<CHostEncoderReport> pReport);

    STDMETHODIMP QueryInterface(REFIID riid, void **ppv) override;
    STDMETHODIMP_(ULONG) AddRef() override;
    STDMETHODIMP_(ULONG) Release() override;

    STDMETHODIMP InitEncoder(DWORD dwFlags) override;
    STDMETHODIMP Reserved4() override;
    STDMETHODIMP OpenFile(BSTR bstrPath, const ENCODER_PARAMS *pParams, DWORD cProperties,
                          const TAG_PROPERTY *pProperties, DWORD *pdwResult1, DWORD *pdwResult2,
                          BYTE **ppBlock) override;
    STDMETHODIMP Write(DWORD cbData, const BYTE *pbData) override;
    STDMETHODIMP WriteLast(DWORD cbData, const BYTE *pbData, DWORD dwFlags) override;
    STDMETHODIMP End(HRESULT hrEnd) override;

private:
    enum class EState { Created, Initialised, Open, Written, Ended };

    CHostEncoder(std::unique_ptr<CHostEncoderCore> pCore, const CEncoderSetup &setup,
                 std::shared_ptr<CHostEncoderReport> pReport);
    ~CHostEncoder();

    bool ShapeIsTaken() const;
    HRESULT Pass(DWORD cbData, const BYTE *pbData);
    // The core's failure as an HRESULT, reported once.
    HRESULT Failed();

    std::atomic<ULONG> m_cRef{1};
    std::unique_ptr<CHostEncoderCore> m_pCore;
    CEncoderSetup m_setup;
    std::shared_ptr<CHostEncoderReport> m_pReport;
    EState m_state = EState::Created;
    ULONGLONG m_cbWritten = 0;
};
