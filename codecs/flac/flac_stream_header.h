// CFlacStreamHeader: the stream header ("fLaC", STREAMINFO and the metadata
// blocks) exactly as libFLAC writes it for the settings and metadata, taken
// from an encoder that encodes nothing; then completed when the stream is,
// with what libFLAC writes back at the end of a serial encode: STREAMINFO's
// frame sizes, sample count and MD5 signature, and the filled seek table.
#pragma once

#include <FLAC/stream_encoder.h>

#include <cstdint>
#include <vector>

#include "codecs/flac/flac_encode_error.h"
#include "codecs/flac/flac_encoder_config.h"
#include "codecs/flac/flac_output.h"

class CFlacMetadataCopy;

struct FlacStreamTotals {
    uint32_t cbMinFrame = 0;
    uint32_t cbMaxFrame = 0;
    uint64_t nSamples = 0; // per channel
    uint8_t md5[16] = {};
};

class CFlacStreamHeader {
public:
    bool Build(const FlacEncoderConfig &config, CFlacMetadataCopy &metadata, CFlacEncodeError &error);

    const std::vector<uint8_t> &Bytes() const { return m_bytes; }
    uint32_t BlockSize() const { return m_nBlockSize; }
    // Loose mid-side stereo chooses each frame's channel coding from the frames
    // before it: such a stream cannot be cut into runs encoded apart.
    bool FramesDependOnEachOther() const { return m_bFramesDepend; }

    void Complete(const FlacStreamTotals &totals, const FLAC__StreamMetadata_SeekTable *pSeekTable);
    // Overwrites the completed parts of the header already written; 0 or an errno value.
    int Rewrite(CFlacOutput &output) const;

private:
    static FLAC__StreamEncoderWriteStatus WriteCallback(const FLAC__StreamEncoder *, const FLAC__byte buffer[],
                                                        size_t bytes, uint32_t, uint32_t, void *client_data);
    void FindSeekTable();

    std::vector<uint8_t> m_bytes;
    uint32_t m_nBlockSize = 0;
    bool m_bFramesDepend = false;
    size_t m_cbSeekTableAt = 0; // offset of the SEEKTABLE block's points, 0 without one
    size_t m_cbSeekTable = 0;
};
