// CFlacSerialCore: a plain libFLAC encode on the caller's thread, writing
// through the output with libFLAC's own seek back to the header at the end.
// The only work of its own is widening the samples.
#pragma once

#include <FLAC/stream_encoder.h>

#include <vector>

#include "codecs/flac/flac_encode_error.h"
#include "codecs/flac/flac_encoder_config.h"
#include "codecs/flac/flac_encoder_core.h"
#include "codecs/flac/flac_metadata_copy.h"
#include "codecs/flac/flac_output.h"

class CFlacSerialCore final : public CFlacEncoderCore {
public:
    CFlacSerialCore(const FlacEncoderConfig &config, CFlacMetadataCopy &metadata, CFlacOutput &output,
                    CFlacEncodeError &error);
    ~CFlacSerialCore() override;
    CFlacSerialCore(const CFlacSerialCore &) = delete;
    CFlacSerialCore &operator=(const CFlacSerialCore &) = delete;

    // Starts libFLAC, which writes the stream header.
    bool Start();
    bool Write(const uint8_t *pb, size_t cb) override;
    bool Finish() override;

private:
    bool CompleteFrame(const uint8_t *&pb, size_t &cb);
    bool EncodeFrames(const uint8_t *pb, size_t nFrames);
    bool Failed(const char *pszWhat);

    static FLAC__StreamEncoderWriteStatus WriteCallback(const FLAC__StreamEncoder *, const FLAC__byte buffer[],
                                                        size_t bytes, uint32_t, uint32_t, void *client_data);
    static FLAC__StreamEncoderSeekStatus SeekCallback(const FLAC__StreamEncoder *, FLAC__uint64 absolute_byte_offset,
                                                      void *client_data);
    static FLAC__StreamEncoderTellStatus TellCallback(const FLAC__StreamEncoder *, FLAC__uint64 *absolute_byte_offset,
                                                      void *client_data);

    const FlacEncoderConfig &m_config;
    CFlacMetadataCopy &m_metadata;
    CFlacOutput &m_output;
    CFlacEncodeError &m_error;
    FLAC__StreamEncoder *m_pEncoder;
    const uint32_t m_cbFrame;
    std::vector<FLAC__int32> m_samples; // widened frames, one block at most
    size_t m_nChunkFrames = 0;
    uint8_t m_partial[32] = {}; // the first bytes of a frame split across calls
    size_t m_cbPartial = 0;
    uint64_t m_nAppended = 0; // bytes appended to the output
    uint64_t m_nPosition = 0; // where libFLAC writes next: the end, or a place it sought back to
    bool m_bAbandoned = false;
};
