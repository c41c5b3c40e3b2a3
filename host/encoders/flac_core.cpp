/*
 * Encodes PCM to a FLAC file through CFlacStreamEncoder, on a descriptor that this class opens and
 * closes itself. Open prepares a comment block and padding and starts the stream, Write feeds it,
 * WriteLast finishes it, and Complete closes the file and reports a failed close. The first
 * failure is kept and makes the later steps fail. The encoder writes through m_pOutput to m_fd, so
 * teardown always drops the encoder before closing the descriptor.
 */
#include "host/encoders/flac_core.h"

#include <fcntl.h>
#include <unistd.h>

#include <FLAC/metadata.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>
#include <utility>
#include <vector>

#include "host/tags/private_fields.h"

namespace {

// Room the converter's FLAC writer leaves for tags: the host writes them into
// it once the stream is complete, as a tag editor would, so the audio does not move.
constexpr unsigned kPaddingBytes = 16384;

// The WAVE speaker positions FLAC assigns to 1 to 8 channels without a mask:
// a layout that differs gets the WAVEFORMATEXTENSIBLE_CHANNEL_MASK comment.
// FFmpeg takes the surrounds of 5 and 6 channels for side speakers, not back
// ones, so those layouts always get the comment (0 here: no default taken).
constexpr DWORD kDefaultMasks[] = {0, 0x4, 0x3, 0x7, 0x33, 0, 0, 0x70F, 0x63F};

// libFLAC allocates these blocks, so its own delete function must release them.
struct CBlockDeleter {
    void operator()(FLAC__StreamMetadata *pBlock) const { FLAC__metadata_object_delete(pBlock); }
};
using CBlock = std::unique_ptr<FLAC__StreamMetadata, CBlockDeleter>;

// Turns libFLAC's null into bad_alloc, which Open catches; callers need no null check.
CBlock NewBlock(FLAC__MetadataType type)
{
    CBlock pBlock(FLAC__metadata_object_new(type));
    if (!pBlock) {
        throw std::bad_alloc();
    }
    return pBlock;
}

// False when libFLAC cannot build the entry from this name and value; throws when the block cannot
// grow.
bool AppendComment(FLAC__StreamMetadata *pBlock, const std::string &name, const std::string &value)
{
    FLAC__StreamMetadata_VorbisComment_Entry entry{};
    if (!FLAC__metadata_object_vorbiscomment_entry_from_name_value_pair(&entry, name.c_str(), value.c_str())) {
        return false;
    }
    // With copy set to false the block takes over the entry's memory on success. On failure it is
    // still ours, hence the free.
    if (!FLAC__metadata_object_vorbiscomment_append_comment(pBlock, entry, false)) {
        std::free(entry.entry);
        throw std::bad_alloc();
    }
    return true;
}

std::string MaskText(DWORD dwMask)
{
    char text[16];
    std::snprintf(text, sizeof text, "0x%04X", static_cast<unsigned>(dwMask));
    return text;
}

// The VORBIS_COMMENT block: for a layout readers would not assume, the
// WAVEFORMATEXTENSIBLE_CHANNEL_MASK comment; else empty.
CBlock CommentBlock(DWORD nChannels, DWORD dwMask)
{
    CBlock pComment = NewBlock(FLAC__METADATA_TYPE_VORBIS_COMMENT);
    // The count is checked before it indexes the table. Stereo with 0x3 matches its default and
    // gets no comment; six channels with 0x3F meet the 0 entry and get "0x003F". An unknown mask,
    // or more than 8 channels, adds nothing.
    if (dwMask != 0 && nChannels < std::size(kDefaultMasks) && dwMask != kDefaultMasks[nChannels]) {
        AppendComment(pComment.get(), kChannelMaskFieldName, MaskText(dwMask));
    }
    return pComment;
}

} // namespace

CFlacCore::~CFlacCore() { Close(); }

bool CFlacCore::Fail(const std::string &text, int nErrno)
{
    if (!m_failure.Failed()) {
        m_failure = {text, nErrno};
    }
    return false;
}

// The errno goes along only for a write error, since IsDiskFull judges by that number alone.
bool CFlacCore::EncoderFailed()
{
    const CFlacEncodeError &error = m_pEncoder->Error();
    return Fail(error.Text(), error.Kind() == EFlacEncodeError::Write ? error.ErrorNumber() : 0);
}

bool CFlacCore::Open(const std::string &path, const CEncoderSetup &setup)
{
    if (m_fd >= 0 || m_failure.Failed()) {
        return Fail("the FLAC encoder was already opened");
    }
    // O_TRUNC discards whatever an earlier step left at this path.
    m_fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (m_fd < 0) {
        return Fail(std::string("cannot open the output: ") + std::strerror(errno), errno);
    }
    // Allocation failures in OpenStream become an ordinary failure here. The descriptor stays open
    // after any failed start, until Abandon or the destructor closes it.
    try {
        return OpenStream(setup);
    } catch (const std::bad_alloc &) {
        return Fail("out of memory for the FLAC metadata");
    }
}

bool CFlacCore::OpenStream(const CEncoderSetup &setup)
{
    const CPcmShape &shape = setup.shape;
    std::vector<CBlock> blocks;
    blocks.push_back(CommentBlock(shape.nChannels, setup.dwChannelMask));
    CBlock pPadding = NewBlock(FLAC__METADATA_TYPE_PADDING);
    pPadding->length = kPaddingBytes;
    blocks.push_back(std::move(pPadding));

    FlacEncoderConfig config;
    config.nChannels = shape.nChannels;
    config.nBitsPerSample = shape.nBits;
    config.nSampleRate = shape.nRate;
    config.nCompressionLevel = static_cast<uint32_t>(setup.settings.nCompression);
    // A thread count of 0 becomes 1, and a large one is cut to the encoder's maximum.
    config.nThreads = std::clamp<uint32_t>(setup.settings.nThreads, 1, CFlacStreamEncoder::kMaxThreads);
    // config only borrows the blocks, which the vector keeps owning: the comment first, then the
    // padding.
    for (const CBlock &pBlock : blocks) {
        config.metadata.push_back(pBlock.get());
    }
    m_pOutput = std::make_unique<CFlacFdOutput>(m_fd);
    m_pEncoder = std::make_unique<CFlacStreamEncoder>();
    if (!m_pEncoder->Open(config, *m_pOutput)) {
        return EncoderFailed();
    }
    // The count asked for is reported only if the encoder really runs in parallel.
    m_nThreads = m_pEncoder->IsParallel() ? config.nThreads : 1;
    return true;
}

bool CFlacCore::Write(const uint8_t *pb, size_t cb)
{
    if (!m_pEncoder || m_failure.Failed()) {
        return Fail("the FLAC encoder is not open");
    }
    return m_pEncoder->Write(pb, cb) || EncoderFailed();
}

bool CFlacCore::WriteLast()
{
    if (!m_pEncoder || m_failure.Failed()) {
        return Fail("the FLAC encoder is not open");
    }
    return m_pEncoder->Finish() || EncoderFailed();
}

bool CFlacCore::Complete()
{
    // After an earlier failure this returns without closing; Abandon or the destructor does that.
    if (m_fd < 0 || m_failure.Failed()) {
        return Fail("the FLAC encoder is not open");
    }
    m_pEncoder.reset();
    // close can be the first call to report a delayed write error, so its result counts. The
    // exchange clears m_fd even then, so it is not closed twice.
    if (close(std::exchange(m_fd, -1)) != 0) {
        return Fail(std::string("cannot write the FLAC stream: ") + std::strerror(errno), errno);
    }
    return true;
}

void CFlacCore::Abandon() { Close(); }

// May run repeatedly, as when the destructor follows Abandon: a reset encoder and an m_fd of -1
// are skipped. Errors from close are ignored, because the file is not being kept as complete.
void CFlacCore::Close()
{
    m_pEncoder.reset();
    if (m_fd >= 0) {
        close(std::exchange(m_fd, -1));
    }
}

unsigned CFlacCore::Threads() const { return m_nThreads; }
