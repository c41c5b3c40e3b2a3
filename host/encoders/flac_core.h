// CFlacCore: the FLAC encoder core of the host, on codecs/flac's
// CFlacStreamEncoder: 1 to 8 channels at any of the converter's rates, 16 or
// 24 bits, at the compression level asked, on the threads it is given (the
// bytes are those of a serial libFLAC encode). The metadata is what the
// converter's own FLAC writer gives (one PADDING block of 16 KiB, no seek
// table, into which the host writes the tags afterwards) after a VORBIS_COMMENT
// block that holds, when the channels are not in FLAC's default assignment for
// their count (or are 5 or 6, whose surrounds readers take differently),
// WAVEFORMATEXTENSIBLE_CHANNEL_MASK.
#pragma once

#include <memory>

#include "codecs/flac/flac_fd_output.h"
#include "codecs/flac/flac_stream_encoder.h"
#include "host/encoders/encoder_core.h"

class CFlacCore final : public CHostEncoderCore {
public:
    CFlacCore() = default;
    ~CFlacCore() override;
    CFlacCore(const CFlacCore &) = delete;
    CFlacCore &operator=(const CFlacCore &) = delete;

    bool Open(const std::string &path, const CEncoderSetup &setup) override;
    bool Write(const uint8_t *pb, size_t cb) override;
    bool WriteLast() override;
    bool Complete() override;
    void Abandon() override;
    unsigned Threads() const override;
    const CEncoderFailure &Failure() const override { return m_failure; }

private:
    bool OpenStream(const CEncoderSetup &setup);
    // The encoder's failure, kept.
    bool EncoderFailed();
    bool Fail(const std::string &text, int nErrno = 0);
    void Close();

    int m_fd = -1;
    std::unique_ptr<CFlacFdOutput> m_pOutput;
    std::unique_ptr<CFlacStreamEncoder> m_pEncoder;
    unsigned m_nThreads = 1;
    CEncoderFailure m_failure;
};
