/*
 * Builds test PCM and metadata, then has libFLAC encode them in one thread as the expected bytes.
 * Samples are computed as doubles, packed to little-endian by PutSample and unpacked by
 * WidenedSamples for libFLAC, while FeedAndFinish hands the same packed bytes to the encoder under
 * test. The metadata blocks belong to CTestMetadata, which must outlive every configuration that
 * points to them. Equal arguments give equal input, since the noise comes from a seeded generator.
 */
#include "tests/codecs/flac_reference.h"

#include <FLAC/metadata.h>
#include <FLAC/stream_encoder.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <numbers>

#include "pcm/pcm_le.h"

namespace {

// Not a multiple of a 4096 or 1152 frame block, so the signal changes inside blocks: the first
// change, at frame 5000, falls in the block of frames 4096 to 8191.
constexpr uint32_t kSectionFrames = 5000;

enum class ESection { Mixed, Silence, OneChannelSilent, ChannelsAlike, NearFullScale, Offset, Count };

double Tone(double t, double frequency) { return std::sin(2.0 * std::numbers::pi * frequency * t); }

struct Lcg {
    uint32_t state;
    double Next()
    {
        // Unsigned arithmetic wraps by definition, so a seed gives the same sequence everywhere.
        // The top 24 bits divided by 2^24, less a half, lie in [-0.5, 0.5).
        state = state * 1664525u + 1013904223u;
        return static_cast<double>(state >> 8) / 16777216.0 - 0.5;
    }
};

// The generator advances only in the Offset and Mixed sections, once per channel, so the order of
// calls is part of the result. With shared at most 0.7 and own at most 0.3 in magnitude, no
// section exceeds full scale.
double SampleValue(ESection section, uint32_t nChannel, double t, double shared, Lcg &noise)
{
    const double own = 0.3 * Tone(t, 220.0 * (nChannel + 1) + 3.0) * (0.6 + 0.4 * Tone(t, 0.7));
    switch (section) {
    case ESection::Silence: return 0.0;
    // With a single channel this section is wholly silent.
    case ESection::OneChannelSilent: return nChannel == 0 ? 0.0 : shared + own;
    case ESection::ChannelsAlike: return shared;
    // Tripling drives the peaks into the clamp, which leaves flat tops just below full scale.
    case ESection::NearFullScale: return std::clamp(3.0 * (shared + own), -0.999, 0.999);
    case ESection::Offset: return 0.25 + 0.01 * noise.Next();
    default: return 0.6 * shared + own + 0.02 * noise.Next();
    }
}

void PutSample(uint8_t *p, double value, uint32_t nBits)
{
    // The scale is the largest positive value, so -1.0 becomes -32767 and both ends fit. Widths
    // other than 24 are written as 16 bits.
    const double fullScale = nBits == 24 ? 8388607.0 : 32767.0;
    const auto n = static_cast<int32_t>(std::lround(value * fullScale));
    if (nBits == 24) {
        WriteLe24(p, n);
    } else {
        WriteLe<int16_t>(p, static_cast<int16_t>(n));
    }
}

// Returns a block that the caller must delete.
FLAC__StreamMetadata *MakeSeekTable(ESeekTable kind, uint32_t nRate, uint64_t nTotalFrames)
{
    FLAC__StreamMetadata *pTable = FLAC__metadata_object_new(FLAC__METADATA_TYPE_SEEKTABLE);
    if (kind == ESeekTable::Spaced) {
        FLAC__metadata_object_seektable_template_append_spaced_points_by_samples(pTable, nRate, nTotalFrames);
    } else {
        // 1000 and 1001 share the first block even at 1152 frames, and 4096 is the first sample of
        // the second block when blocks hold 4096.
        const FLAC__uint64 samples[] = {0, 1000, 1001, 4096, 100000, 300001, 1u << 30};
        FLAC__metadata_object_seektable_template_append_points(pTable, const_cast<FLAC__uint64 *>(samples),
                                                               std::size(samples));
        FLAC__metadata_object_seektable_template_append_placeholders(pTable, 2);
    }
    // libFLAC refuses a table whose points are not in ascending order; true also drops duplicate
    // points but keeps the placeholders.
    FLAC__metadata_object_seektable_template_sort(pTable, true);
    return pTable;
}

FLAC__StreamMetadata *MakeComment()
{
    FLAC__StreamMetadata *pComment = FLAC__metadata_object_new(FLAC__METADATA_TYPE_VORBIS_COMMENT);
    FLAC__StreamMetadata_VorbisComment_Entry entry;
    FLAC__metadata_object_vorbiscomment_entry_from_name_value_pair(&entry, "TITLE", "Runs joined");
    // Passing false hands the entry's allocated text to the block, so it is freed with the block
    // and must not be freed here.
    FLAC__metadata_object_vorbiscomment_append_comment(pComment, entry, false);
    return pComment;
}

FLAC__StreamMetadata *MakePadding()
{
    FLAC__StreamMetadata *pPadding = FLAC__metadata_object_new(FLAC__METADATA_TYPE_PADDING);
    pPadding->length = 16384;
    return pPadding;
}

std::vector<FLAC__int32> WidenedSamples(const std::vector<uint8_t> &pcm, uint32_t nBits)
{
    const size_t cbSample = nBits / 8;
    std::vector<FLAC__int32> samples(pcm.size() / cbSample);
    for (size_t i = 0; i < samples.size(); ++i) {
        // libFLAC takes each sample as a signed value in the low bits of a 32-bit integer,
        // whatever the width.
        samples[i] = nBits == 24 ? ReadLe24(&pcm[i * 3]) : ReadLe<int16_t>(&pcm[i * 2]);
    }
    return samples;
}

FLAC__StreamEncoderWriteStatus CaptureWrite(const FLAC__StreamEncoder *, const FLAC__byte buffer[], size_t bytes,
                                            uint32_t, uint32_t, void *client_data)
{
    auto *pBytes = static_cast<std::vector<uint8_t> *>(client_data);
    pBytes->insert(pBytes->end(), buffer, buffer + bytes);
    return FLAC__STREAM_ENCODER_WRITE_STATUS_OK;
}

std::vector<uint8_t> ReadAll(int fd)
{
    std::vector<uint8_t> bytes;
    uint8_t buffer[65536];
    off_t at = 0;
    // pread leaves the file position alone and starts from 0, which matters because a duplicated
    // descriptor shares the position that the encoder moved.
    for (ssize_t n; (n = pread(fd, buffer, sizeof buffer, at)) > 0; at += n) {
        bytes.insert(bytes.end(), buffer, buffer + n);
    }
    return bytes;
}

} // namespace

std::vector<uint8_t> MusicLikePcm(uint32_t nFrames, uint32_t nChannels, uint32_t nBits, uint32_t nSeed)
{
    const uint32_t cbSample = nBits / 8;
    std::vector<uint8_t> pcm(static_cast<size_t>(nFrames) * nChannels * cbSample);
    Lcg noise{nSeed};
    for (uint32_t frame = 0; frame < nFrames; ++frame) {
        // The seed chooses the first section: with seed 7, frame 12000 gives (2 + 7) % 6 = 3,
        // ChannelsAlike. Count is never reached.
        const auto section =
            static_cast<ESection>((frame / kSectionFrames + nSeed) % static_cast<uint32_t>(ESection::Count));
        const double t = frame / 44100.0;
        // Computed once per frame, so that ChannelsAlike gives identical samples in every channel.
        const double shared = 0.5 * Tone(t, 110.0 + nSeed) + 0.2 * Tone(t, 330.0) * Tone(t, 0.5);
        for (uint32_t channel = 0; channel < nChannels; ++channel) {
            uint8_t *p = &pcm[(static_cast<size_t>(frame) * nChannels + channel) * cbSample];
            PutSample(p, SampleValue(section, channel, t, shared, noise), nBits);
        }
    }
    return pcm;
}

CTestMetadata::CTestMetadata(ESeekTable seekTable, EOtherMetadata other, uint32_t nRate, uint64_t nTotalFrames)
{
    // The blocks are written to the stream in this order, so the padding comes last.
    if (seekTable != ESeekTable::None) {
        m_blocks.push_back(MakeSeekTable(seekTable, nRate, nTotalFrames));
    }
    if (other == EOtherMetadata::CommentAndPadding) {
        m_blocks.push_back(MakeComment());
    }
    if (other != EOtherMetadata::None) {
        m_blocks.push_back(MakePadding());
    }
}

CTestMetadata::~CTestMetadata()
{
    for (const FLAC__StreamMetadata *pBlock : m_blocks) {
        // The blocks are const only for those who borrow them; this object made them and frees
        // them.
        FLAC__metadata_object_delete(const_cast<FLAC__StreamMetadata *>(pBlock));
    }
}

std::vector<uint8_t> EncodeWithLibFlac(const FlacEncoderConfig &config, const std::vector<uint8_t> &pcm, bool bSeekable)
{
    // libFLAC fills the seek table template in place: it gets copies.
    std::vector<FLAC__StreamMetadata *> metadata;
    for (const FLAC__StreamMetadata *pBlock : config.metadata) {
        metadata.push_back(FLAC__metadata_object_clone(pBlock));
    }
    // The settings must all precede the init call, since libFLAC refuses changes to an initialised
    // encoder.
    FLAC__StreamEncoder *pEncoder = FLAC__stream_encoder_new();
    FLAC__stream_encoder_set_channels(pEncoder, config.nChannels);
    FLAC__stream_encoder_set_bits_per_sample(pEncoder, config.nBitsPerSample);
    FLAC__stream_encoder_set_sample_rate(pEncoder, config.nSampleRate);
    FLAC__stream_encoder_set_compression_level(pEncoder, config.nCompressionLevel);
    if (config.nTotalFrames != 0) {
        FLAC__stream_encoder_set_total_samples_estimate(pEncoder, config.nTotalFrames);
    }
    if (!metadata.empty()) {
        FLAC__stream_encoder_set_metadata(pEncoder, metadata.data(), static_cast<uint32_t>(metadata.size()));
    }
    std::vector<uint8_t> bytes;
    const int fd = bSeekable ? memfd_create("flac-reference", 0) : -1;
    // libFLAC closes the FILE, and fd with it, when it finishes. The duplicate keeps the unnamed
    // memory file alive so that it can be read back.
    const int fdRead = bSeekable ? dup(fd) : -1;
    const FLAC__StreamEncoderInitStatus status =
        bSeekable ? FLAC__stream_encoder_init_FILE(pEncoder, fdopen(fd, "w+b"), nullptr, nullptr)
                  : FLAC__stream_encoder_init_stream(pEncoder, &CaptureWrite, nullptr, nullptr, nullptr, &bytes);
    if (status == FLAC__STREAM_ENCODER_INIT_STATUS_OK) {
        const std::vector<FLAC__int32> samples = WidenedSamples(pcm, config.nBitsPerSample);
        // The count is per channel: 12 stereo values are 6 samples.
        FLAC__stream_encoder_process_interleaved(pEncoder, samples.data(),
                                                 static_cast<uint32_t>(samples.size() / config.nChannels));
        // Encodes the last partial block and, for a file, goes back to complete the header and
        // seek table, so the bytes are read only after this.
        FLAC__stream_encoder_finish(pEncoder);
    }
    FLAC__stream_encoder_delete(pEncoder);
    // The encoder keeps pointers to these blocks up to its finish, so the copies go after it.
    for (FLAC__StreamMetadata *pBlock : metadata) {
        FLAC__metadata_object_delete(pBlock);
    }
    if (bSeekable) {
        bytes = ReadAll(fdRead);
        close(fdRead);
    }
    return bytes;
}

int CMemoryOutput::Append(const uint8_t *pb, size_t cb)
{
    // Taking the smaller value keeps the subtraction from wrapping. With a limit of 10 and 8 bytes
    // held, room is 2: a write of 5 stores 2 and returns ENOSPC.
    const size_t cbRoom = m_behaviour.cbLimit - std::min(m_behaviour.cbLimit, m_bytes.size());
    m_bytes.insert(m_bytes.end(), pb, pb + std::min(cb, cbRoom));
    return cb <= cbRoom ? 0 : ENOSPC;
}

// Changes only bytes already written and never extends them. A refusal or a range past the end
// takes precedence over the scripted error, and a failure leaves the bytes as they were.
int CMemoryOutput::Overwrite(uint64_t nOffset, const uint8_t *pb, size_t cb)
{
    if (!m_behaviour.bCanOverwrite || nOffset + cb > m_bytes.size()) {
        return ESPIPE;
    }
    if (m_behaviour.nOverwriteErrno != 0) {
        return m_behaviour.nOverwriteErrno;
    }
    std::copy(pb, pb + cb, m_bytes.begin() + static_cast<std::ptrdiff_t>(nOffset));
    return 0;
}

bool FeedAndFinish(CFlacStreamEncoder &encoder, const std::vector<uint8_t> &pcm)
{
    // One round is 269645 bytes, a multiple of neither 2 nor 3, so the next round cuts the samples
    // at other places.
    static constexpr size_t kPieces[] = {1, 4093, 65537, 3, 200000, 11};
    size_t at = 0;
    // Empty input makes no Write call and goes straight to Finish.
    for (size_t i = 0; at < pcm.size(); ++i) {
        const size_t cb = std::min(kPieces[i % std::size(kPieces)], pcm.size() - at);
        if (!encoder.Write(pcm.data() + at, cb)) {
            return false;
        }
        at += cb;
    }
    return encoder.Finish();
}
