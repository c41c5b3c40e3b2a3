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

#include "host/encoders/vorbis_comment_fields.h"

namespace {

// Room the converter's FLAC writer leaves for tags. The tags written here take
// their room from it, as a tag editor's would, so the audio starts where it
// starts without them; tags larger than it get a fresh padding of that size.
constexpr unsigned kPaddingBytes = 16384;
// A metadata block's header: type and length.
constexpr unsigned kBlockHeaderBytes = 4;
// A metadata block's length has 24 bits.
constexpr unsigned kMaxBlockBytes = (1u << 24) - 1;

// The WAVE speaker positions FLAC assigns to 1 to 8 channels without a mask:
// a layout that differs gets the WAVEFORMATEXTENSIBLE_CHANNEL_MASK comment.
// FFmpeg takes the surrounds of 5 and 6 channels for side speakers, not back
// ones, so those layouts always get the comment (0 here: no default taken).
constexpr DWORD kDefaultMasks[] = {0, 0x4, 0x3, 0x7, 0x33, 0, 0, 0x70F, 0x63F};

struct CBlockDeleter {
    void operator()(FLAC__StreamMetadata *pBlock) const { FLAC__metadata_object_delete(pBlock); }
};
using CBlock = std::unique_ptr<FLAC__StreamMetadata, CBlockDeleter>;

CBlock NewBlock(FLAC__MetadataType type)
{
    CBlock pBlock(FLAC__metadata_object_new(type));
    if (!pBlock) {
        throw std::bad_alloc();
    }
    return pBlock;
}

bool AppendComment(FLAC__StreamMetadata *pBlock, const std::string &name, const std::string &value)
{
    FLAC__StreamMetadata_VorbisComment_Entry entry{};
    if (!FLAC__metadata_object_vorbiscomment_entry_from_name_value_pair(&entry, name.c_str(), value.c_str())) {
        return false;
    }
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

// The VORBIS_COMMENT block: the tags' fields and, for a layout readers would
// not take from the channel count, the channel mask; null with problem set
// when a text is no valid UTF-8 or the block would pass FLAC's limit.
CBlock CommentBlock(const CTagSet &tags, DWORD nChannels, DWORD dwMask, std::string &problem)
{
    CBlock pComment = NewBlock(FLAC__METADATA_TYPE_VORBIS_COMMENT);
    for (const auto &[name, value] : VorbisCommentFields(tags)) {
        if (!AppendComment(pComment.get(), name, value)) {
            problem = "the " + name + " tag is not valid UTF-8 text";
            return nullptr;
        }
    }
    if (dwMask != 0 && nChannels < std::size(kDefaultMasks) && dwMask != kDefaultMasks[nChannels]) {
        AppendComment(pComment.get(), "WAVEFORMATEXTENSIBLE_CHANNEL_MASK", MaskText(dwMask));
    }
    if (pComment->length > kMaxBlockBytes) {
        problem = "the tags do not fit a FLAC metadata block (16 MiB at most); leave the longest out with --tag KEY=";
        return nullptr;
    }
    return pComment;
}

// The PICTURE block of the front cover (its size was checked against FLAC's limit with the tags).
CBlock PictureBlock(const CTagPicture &picture)
{
    CBlock pPicture = NewBlock(FLAC__METADATA_TYPE_PICTURE);
    pPicture->data.picture.type = FLAC__STREAM_METADATA_PICTURE_TYPE_FRONT_COVER;
    // libFLAC copies both (the last argument); it takes them as not const all the same.
    auto *pszMime = const_cast<char *>(picture.mime.c_str());
    auto *pbData = const_cast<FLAC__byte *>(picture.data.data());
    if (!FLAC__metadata_object_picture_set_mime_type(pPicture.get(), pszMime, true) ||
        !FLAC__metadata_object_picture_set_data(pPicture.get(), pbData, static_cast<FLAC__uint32>(picture.data.size()),
                                                true)) {
        throw std::bad_alloc();
    }
    return pPicture;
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
    m_fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (m_fd < 0) {
        return Fail(std::string("cannot open the output: ") + std::strerror(errno), errno);
    }
    try {
        return OpenStream(setup);
    } catch (const std::bad_alloc &) {
        return Fail("out of memory for the FLAC metadata");
    }
}

bool CFlacCore::OpenStream(const CEncoderSetup &setup)
{
    const CPcmShape &shape = setup.shape;
    std::string problem;
    CBlock pComment = CommentBlock(*setup.pTags, shape.nChannels, setup.dwChannelMask, problem);
    if (!pComment) {
        return Fail(problem);
    }
    // What the tags take of the padding: the comment beyond an empty one, and the picture block.
    unsigned cbTags = pComment->length - NewBlock(FLAC__METADATA_TYPE_VORBIS_COMMENT)->length;
    std::vector<CBlock> blocks;
    blocks.push_back(std::move(pComment));
    if (setup.pTags->picture) {
        blocks.push_back(PictureBlock(*setup.pTags->picture));
        cbTags += kBlockHeaderBytes + blocks.back()->length;
    }
    CBlock pPadding = NewBlock(FLAC__METADATA_TYPE_PADDING);
    pPadding->length = cbTags <= kPaddingBytes ? kPaddingBytes - cbTags : kPaddingBytes;
    blocks.push_back(std::move(pPadding));

    FlacEncoderConfig config;
    config.nChannels = shape.nChannels;
    config.nBitsPerSample = shape.nBits;
    config.nSampleRate = shape.nRate;
    config.nCompressionLevel = static_cast<uint32_t>(setup.settings.nCompression);
    config.nThreads = std::clamp<uint32_t>(setup.settings.nThreads, 1, CFlacStreamEncoder::kMaxThreads);
    for (const CBlock &pBlock : blocks) {
        config.metadata.push_back(pBlock.get());
    }
    m_pOutput = std::make_unique<CFlacFdOutput>(m_fd);
    m_pEncoder = std::make_unique<CFlacStreamEncoder>();
    if (!m_pEncoder->Open(config, *m_pOutput)) {
        return EncoderFailed();
    }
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
    if (m_fd < 0 || m_failure.Failed()) {
        return Fail("the FLAC encoder is not open");
    }
    m_pEncoder.reset();
    if (close(std::exchange(m_fd, -1)) != 0) {
        return Fail(std::string("cannot write the FLAC stream: ") + std::strerror(errno), errno);
    }
    return true;
}

void CFlacCore::Abandon() { Close(); }

void CFlacCore::Close()
{
    m_pEncoder.reset();
    if (m_fd >= 0) {
        close(std::exchange(m_fd, -1));
    }
}

unsigned CFlacCore::Threads() const { return m_nThreads; }
