// What the FLAC encoder tests compare against and feed: plain serial libFLAC
// encodes of the same PCM with the same settings, test material with the
// features that change how frames are coded, the metadata a caller hands the
// encoder, and an output in memory that can be made to fail.
#pragma once

#include <FLAC/format.h>

#include <cstdint>
#include <vector>

#include "codecs/flac/flac_encoder_config.h"
#include "codecs/flac/flac_output.h"
#include "codecs/flac/flac_stream_encoder.h"

// Music-like PCM, little-endian interleaved, that changes character every few
// thousand frames: tones shared by the channels and their own, noise,
// silence, one channel silent, channels alike, near full scale, a DC offset.
std::vector<uint8_t> MusicLikePcm(uint32_t nFrames, uint32_t nChannels, uint32_t nBits, uint32_t nSeed = 1);

enum class ESeekTable {
    None,
    Spaced,         // a point every second, from the total sample count
    ExplicitPoints, // points at chosen samples (some in one frame, one past the end) and two placeholders
};

enum class EOtherMetadata {
    None,    // libFLAC adds an empty VORBIS_COMMENT
    Padding, // one PADDING block of 16384 bytes, as the converter's own FLAC writer writes
    CommentAndPadding,
};

// The metadata blocks of one stream, owned here.
class CTestMetadata {
public:
    CTestMetadata(ESeekTable seekTable, EOtherMetadata other, uint32_t nRate, uint64_t nTotalFrames);
    ~CTestMetadata();
    CTestMetadata(const CTestMetadata &) = delete;
    CTestMetadata &operator=(const CTestMetadata &) = delete;

    const std::vector<const FLAC__StreamMetadata *> &Blocks() const { return m_blocks; }

private:
    std::vector<const FLAC__StreamMetadata *> m_blocks;
};

// libFLAC alone, one encoder, all the samples in one call. Seekable: through
// init_FILE on a file, which libFLAC completes at the end; otherwise through
// init_stream without a seek callback, the header left as first written.
std::vector<uint8_t> EncodeWithLibFlac(const FlacEncoderConfig &config, const std::vector<uint8_t> &pcm,
                                       bool bSeekable);

// An output in memory. It takes at most cbLimit bytes (a write that would pass
// them writes up to the limit, then fails with ENOSPC, as a full disk does);
// it can refuse overwriting, or fail it.
class CMemoryOutput final : public CFlacOutput {
public:
    struct Behaviour {
        size_t cbLimit = SIZE_MAX;
        bool bCanOverwrite = true;
        int nOverwriteErrno = 0;
    };
    CMemoryOutput() = default;
    explicit CMemoryOutput(const Behaviour &behaviour) : m_behaviour(behaviour) {}

    int Append(const uint8_t *pb, size_t cb) override;
    bool CanOverwrite() const override { return m_behaviour.bCanOverwrite; }
    int Overwrite(uint64_t nOffset, const uint8_t *pb, size_t cb) override;

    const std::vector<uint8_t> &Bytes() const { return m_bytes; }
    void Reserve(size_t cb) { m_bytes.reserve(cb); }

private:
    Behaviour m_behaviour;
    std::vector<uint8_t> m_bytes;
};

// Feeds pcm to an opened encoder in pieces of changing sizes that split
// samples and frames, then finishes; false at the first call that fails.
bool FeedAndFinish(CFlacStreamEncoder &encoder, const std::vector<uint8_t> &pcm);
