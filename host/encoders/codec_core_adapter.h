// CCodecCoreAdapter: a host encoder core over one of codecs/' encoder cores
// (Opus, ...): the setup becomes the codec's settings (the row's function),
// the calls go straight through, and the codec's failure becomes the host's.
// The codec core writes no tags: the host writes them afterwards.
#pragma once

#include <memory>
#include <string>

#include "host/encoders/encoder_core.h"

class CEncoderCore;

// Makes the codec's core for a setup; null with *pError saying why (memory is
// short, or the module of the codec's core cannot be loaded).
using CodecCoreMaker = std::unique_ptr<CEncoderCore> (*)(const CEncoderSetup &setup, std::string *pError);

class CCodecCoreAdapter final : public CHostEncoderCore {
public:
    explicit CCodecCoreAdapter(CodecCoreMaker pfnMake);
    ~CCodecCoreAdapter() override;
    CCodecCoreAdapter(const CCodecCoreAdapter &) = delete;
    CCodecCoreAdapter &operator=(const CCodecCoreAdapter &) = delete;

    bool Open(const std::string &path, const CEncoderSetup &setup) override;
    bool Write(const uint8_t *pb, size_t cb) override;
    bool WriteLast() override;
    bool Complete() override;
    void Abandon() override;
    unsigned Threads() const override { return 1; }
    const CEncoderFailure &Failure() const override { return m_failure; }

private:
    bool Fail(const std::string &text, int nErrno = 0);
    bool CoreFailed();

    CodecCoreMaker m_pfnMake;
    std::unique_ptr<CEncoderCore> m_pCore;
    bool m_bEnded = false;
    CEncoderFailure m_failure;
};
