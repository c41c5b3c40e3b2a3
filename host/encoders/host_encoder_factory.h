// CHostEncoderFactory: the host's encoder factory (IEncoderFactory with
// IEncoderCreator) for one kind of host encoder: it lists the format values
// whose row in the format table names that encoder, and creates for one of
// them a CHostEncoder over that codec's core, handed back marshalled into a
// stream, for the PCM shape and settings of one conversion.
#pragma once

#include <quarnel/components.h>

#include <atomic>
#include <memory>

#include "host/encoders/encoder_core.h"
#include "host/encoders/host_encoder_report.h"

// What each encoder of one conversion is made with.
struct CHostEncoderJob {
    CPcmShape shape;
    DWORD dwChannelMask = 0;
    CEncoderSettings settings; // the bit rate comes with each CreateEncoder
};

class CHostEncoderFactory final : public IEncoderFactory, public IEncoderCreator {
public:
    // A new factory with one reference; its encoders report to pReport, when given.
    static CHostEncoderFactory *Create(EHostEncoder eKind, const CHostEncoderJob &job,
                                       std::shared_ptr<CHostEncoderReport> pReport = {});

    STDMETHODIMP QueryInterface(REFIID riid, void **ppv) override;
    STDMETHODIMP_(ULONG) AddRef() override;
    STDMETHODIMP_(ULONG) Release() override;

    STDMETHODIMP Reserved3() override;
    STDMETHODIMP GetSupportedFormats(DWORD *pcFormats, DWORD **ppFormats) override;
    STDMETHODIMP CreateEncoder(DWORD dwFormat, DWORD dwBitRate, REFIID riid, IStream **ppStream) override;

private:
    CHostEncoderFactory(EHostEncoder eKind, const CHostEncoderJob &job, std::shared_ptr<CHostEncoderReport> pReport);
    ~CHostEncoderFactory() = default;

    std::atomic<ULONG> m_cRef{1};
    EHostEncoder m_eKind;
    CHostEncoderJob m_job;
    std::shared_ptr<CHostEncoderReport> m_pReport;
};
