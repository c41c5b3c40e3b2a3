/*
 * Produces an output by copying the input's encoded audio byte for byte when the conversion would
 * not change it. CStreamCopy::For compares the formats, has FindWaveSamples or FindFlacFrames
 * locate the audio, and returns null when the converter has to do the work. AppendTo expects a
 * file that already holds the converter's empty header and adds the audio with CopyRange. For WAVE
 * the lengths in the header are filled in after the copy; for FLAC the metadata is rebuilt before
 * it, and the frames are checked while they are copied.
 */
#include "host/convert/stream_copy.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <quarnel/quarnelconv.h>

#include <cerrno>
#include <cstring>
#include <thread>
#include <utility>
#include <vector>

#include "host/options/output_formats.h"

#include "host/convert/flac_frame_check.h"

namespace {

// A RIFF chunk starts with a four-byte name and a four-byte length that does not count these eight
// bytes.
constexpr uint64_t kChunkHeader = 8;
constexpr uint64_t kRiffHeader = 12;
constexpr uint16_t kWaveFormatPcm = 1;
constexpr uint16_t kWaveFormatExtensible = 0xFFFE;
// KSDATAFORMAT_SUBTYPE_PCM after its first two bytes (which hold the format tag 1).
constexpr unsigned char kPcmSubtypeRest[14] = {0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80,
                                               0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};
constexpr unsigned char kFlacStreamInfo = 0;
constexpr unsigned char kFlacSeekTable = 3;
// The top bit of a metadata block's first byte marks the last block; the other seven bits are its
// type.
constexpr unsigned char kFlacLastBlock = 0x80;
constexpr uint32_t kFlacStreamInfoLength = 34;
constexpr uint64_t kFlacBlockHeader = 4;
constexpr uint64_t kId3v1Size = 128;
// The most the kernel moves in one call, and the buffer where it cannot copy by itself.
constexpr size_t kKernelCopyStep = size_t{1} << 30;
constexpr size_t kBufferStep = size_t{1} << 20;

// RIFF stores its numbers with the low byte first, FLAC with the high byte first, hence the
// separate U24Be.
uint16_t U16(const unsigned char *pb) { return static_cast<uint16_t>(pb[0] | pb[1] << 8); }
uint32_t U32(const unsigned char *pb)
{
    return static_cast<uint32_t>(pb[0]) | static_cast<uint32_t>(pb[1]) << 8 | static_cast<uint32_t>(pb[2]) << 16 |
           static_cast<uint32_t>(pb[3]) << 24;
}
void PutU32(unsigned char *pb, uint32_t n)
{
    for (int i = 0; i < 4; ++i) {
        pb[i] = static_cast<unsigned char>(n >> (8 * i));
    }
}

uint32_t U24Be(const unsigned char *pb) { return static_cast<uint32_t>(pb[0] << 16 | pb[1] << 8 | pb[2]); }

bool ReadExactly(int fd, void *pData, size_t cb, uint64_t ullPos)
{
    // A short read counts as failure, so callers never look at a partly filled buffer. pread
    // leaves the descriptor's own position alone.
    return pread(fd, pData, cb, static_cast<off_t>(ullPos)) == static_cast<ssize_t>(cb);
}

bool WriteExactly(int fd, const void *pData, size_t cb, uint64_t ullPos)
{
    const auto *pb = static_cast<const unsigned char *>(pData);
    while (cb > 0) {
        // pwrite may take only part of the data; the loop goes on from where it stopped, and
        // starts again after a signal.
        const ssize_t n = pwrite(fd, pb, cb, static_cast<off_t>(ullPos));
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return false;
        }
        pb += n;
        cb -= static_cast<size_t>(n);
        ullPos += static_cast<uint64_t>(n);
    }
    return true;
}

// A 'fmt ' body of plain integer PCM with samples of exactly nBits bits in nChannels.
bool IsPlainPcm(const unsigned char *pbBody, uint32_t cbBody, int nBits, int nChannels)
{
    // Compares channels, bits per sample and bytes per frame, for example 2, 16 and 4 for 16-bit
    // stereo. The sample rate is not looked at here; For compares it through the reader's format.
    if (cbBody < 16 || U16(pbBody + 2) != nChannels || U16(pbBody + 14) != nBits ||
        U16(pbBody + 12) != nChannels * nBits / 8) {
        return false;
    }
    const uint16_t wTag = U16(pbBody);
    if (wTag == kWaveFormatPcm) {
        return true;
    }
    // The extensible form also states how many bits are valid, and these must fill the sample: 20
    // valid bits in a 24-bit sample are refused. The subtype has to be PCM, and reading it takes
    // all 40 bytes of the body.
    return wTag == kWaveFormatExtensible && cbBody >= 40 && U16(pbBody + 18) == nBits && U16(pbBody + 24) == 1 &&
           std::memcmp(pbBody + 26, kPcmSubtypeRest, sizeof kPcmSubtypeRest) == 0;
}

// Moves cb bytes from fdIn at ullIn to fdOut at ullOut within the kernel; where
// it cannot between these files, through a buffer of large reads and writes.
bool CopyRange(int fdIn, uint64_t ullIn, int fdOut, uint64_t ullOut, uint64_t cb)
{
    auto offIn = static_cast<off_t>(ullIn);
    auto offOut = static_cast<off_t>(ullOut);
    bool bKernel = true;
    std::vector<unsigned char> buffer;
    while (cb > 0) {
        const size_t cbMost = bKernel ? kKernelCopyStep : kBufferStep;
        const size_t cbStep = cb < cbMost ? static_cast<size_t>(cb) : cbMost;
        ssize_t n = -1;
        if (bKernel) {
            // The kernel advances both offsets by what it copied, and it may copy less than asked;
            // the loop continues with the rest.
            n = copy_file_range(fdIn, &offIn, fdOut, &offOut, cbStep, 0);
            // These errors say that the kernel cannot copy between these two files. The failed
            // call moved nothing, so the buffered path takes over at the same offsets and stays in
            // use for the rest.
            if (n < 0 && (errno == EXDEV || errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP)) {
                bKernel = false;
                buffer.resize(kBufferStep);
                continue;
            }
        } else {
            n = pread(fdIn, buffer.data(), cbStep, offIn);
            if (n > 0 && !WriteExactly(fdOut, buffer.data(), static_cast<size_t>(n), static_cast<uint64_t>(offOut))) {
                return false;
            }
            // Unlike copy_file_range, pread leaves the offsets to be advanced by hand, and only by
            // what was really read.
            offIn += n > 0 ? n : 0;
            offOut += n > 0 ? n : 0;
        }
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            if (n == 0) {
                errno = EIO; // the input ended before its data chunk did
            }
            return false;
        }
        cb -= static_cast<uint64_t>(n);
    }
    return true;
}

// STREAMINFO: rate (20 bits), channels - 1 (3), bits - 1 (5), total samples
// (36), then the MD5 of the decoded samples.
bool IsStreamInfoOf(const unsigned char *pb, int nRate, int nChannels, int nBits, uint64_t *pullFrames)
{
    // The fields straddle bytes: 44100 Hz, 2 channels and 16 bits are stored as 0A C4 42 F0, where
    // the 4 of 42 ends the rate, its 2 holds the channels and the top bit of the sample size, and
    // the F gives the remaining bits.
    const uint32_t nInfoRate = static_cast<uint32_t>(pb[10]) << 12 | static_cast<uint32_t>(pb[11]) << 4 | pb[12] >> 4;
    const int nInfoChannels = ((pb[12] >> 1) & 0x7) + 1;
    const int nInfoBits = (((pb[12] & 0x1) << 4) | pb[13] >> 4) + 1;
    // The 36-bit total starts in the low half of byte 13 and goes on through bytes 14 to 17. It
    // counts samples per channel, not FLAC frames.
    uint64_t ullFrames = pb[13] & 0xFu;
    for (int i = 14; i < 18; ++i) {
        ullFrames = ullFrames << 8 | pb[i];
    }
    bool bMd5 = false;
    for (int i = 18; i < 34; ++i) {
        bMd5 = bMd5 || pb[i] != 0;
    }
    *pullFrames = ullFrames;
    // A total of 0 means unknown and an MD5 of all zeros means not computed. The block is copied
    // into the output as it is, so both have to be present.
    return nInfoRate == static_cast<uint32_t>(nRate) && nInfoChannels == nChannels && nInfoBits == nBits &&
           ullFrames > 0 && bMd5;
}

// The end of the metadata blocks that start at iFirst: the offset after the
// block marked last; 0 when a block runs past cb bytes.
size_t EndOfFlacBlocks(const unsigned char *pb, size_t cb, size_t iFirst, size_t *piLast)
{
    // A STREAMINFO of 34 bytes at offset 4 leads to the next block at 4 + 4 + 34 = 42. When no
    // block is marked last the result is 0, but *piLast still holds the start of the last block
    // passed, which AppendToFlac relies on.
    for (size_t i = iFirst; i + kFlacBlockHeader <= cb;) {
        const size_t iNext = i + kFlacBlockHeader + U24Be(pb + i + 1);
        *piLast = i;
        if ((pb[i] & kFlacLastBlock) != 0 || iNext > cb) {
            return iNext <= cb ? iNext : 0;
        }
        i = iNext;
    }
    return 0;
}

} // namespace

bool FindWaveSamples(int fd, int nBits, int nChannels, CCopiedAudio *pAudio)
{
    struct stat st {};
    unsigned char abRiff[kRiffHeader];
    // Only a regular file has a size that the chunk lengths can be checked against.
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || !ReadExactly(fd, abRiff, sizeof abRiff, 0) ||
        std::memcmp(abRiff, "RIFF", 4) != 0 || std::memcmp(abRiff + 8, "WAVE", 4) != 0) {
        return false;
    }
    const auto ullFileSize = static_cast<uint64_t>(st.st_size);
    bool bPcm = false;
    for (uint64_t ullPos = kRiffHeader; ullPos + kChunkHeader <= ullFileSize;) {
        unsigned char abHeader[kChunkHeader];
        if (!ReadExactly(fd, abHeader, sizeof abHeader, ullPos)) {
            return false;
        }
        const uint32_t cbChunk = U32(abHeader + 4);
        if (std::memcmp(abHeader, "fmt ", 4) == 0) {
            unsigned char abBody[40] = {};
            const uint32_t cbRead = cbChunk < sizeof abBody ? cbChunk : static_cast<uint32_t>(sizeof abBody);
            // Must be met before the data chunk: bPcm is still false when "data" comes first, and
            // the file is then refused. The body's declared length is passed on, so a short one is
            // recognised even though the buffer is padded with zeros.
            bPcm =
                ReadExactly(fd, abBody, cbRead, ullPos + kChunkHeader) && IsPlainPcm(abBody, cbChunk, nBits, nChannels);
        } else if (std::memcmp(abHeader, "data", 4) == 0) {
            const uint64_t cbFrame = static_cast<uint64_t>(nChannels) * static_cast<uint64_t>(nBits / 8);
            pAudio->cbOffset = ullPos + kChunkHeader;
            // Drops an incomplete frame at the end: with 4-byte frames, 10 bytes of data count as
            // 8.
            pAudio->cbAudio = cbChunk / cbFrame * cbFrame;
            // A data chunk that claims more than the file holds, as in a truncated file, is
            // refused.
            return bPcm && pAudio->cbOffset + cbChunk <= ullFileSize;
        }
        // Chunks start at even offsets, so a body of 35 bytes is followed by one padding byte that
        // its length does not count. The sum is made in 64 bits and cannot wrap for a large chunk.
        ullPos += kChunkHeader + cbChunk + (cbChunk & 1u);
    }
    return false;
}

bool FindFlacFrames(int fd, int nRate, int nChannels, int nBits, CCopiedAudio *pAudio, uint64_t *pullFrames)
{
    struct stat st {};
    unsigned char abMarker[4];
    // The marker has to be at byte 0, so a FLAC file with a tag in front of it is left to the
    // converter.
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || !ReadExactly(fd, abMarker, sizeof abMarker, 0) ||
        std::memcmp(abMarker, "fLaC", 4) != 0) {
        return false;
    }
    const auto ullFileSize = static_cast<uint64_t>(st.st_size);
    pAudio->flacHead.clear();
    uint64_t ullPos = sizeof abMarker;
    for (bool bLast = false; !bLast;) {
        unsigned char abHeader[kFlacBlockHeader];
        if (!ReadExactly(fd, abHeader, sizeof abHeader, ullPos)) {
            return false;
        }
        bLast = (abHeader[0] & kFlacLastBlock) != 0;
        const unsigned char bType = abHeader[0] & 0x7F;
        const uint32_t cbBody = U24Be(abHeader + 1);
        const bool bFirst = ullPos == sizeof abMarker;
        // STREAMINFO has to be the first block, 34 bytes long, and may not appear again later.
        if (bFirst != (bType == kFlacStreamInfo) || (bFirst && cbBody != kFlacStreamInfoLength)) {
            return false;
        }
        // The other blocks, such as comments and pictures, are skipped. A seek table stays valid
        // because its offsets count from the first frame, not from the start of the file.
        if (bType == kFlacStreamInfo || bType == kFlacSeekTable) {
            std::vector<unsigned char> block(kFlacBlockHeader + cbBody);
            if (!ReadExactly(fd, block.data(), block.size(), ullPos)) {
                return false;
            }
            // Storing the bare type clears the last-block mark, since other blocks may follow in
            // the output; AppendToFlac sets the mark again where it is needed.
            block[0] = bType;
            if (bFirst && !IsStreamInfoOf(block.data() + kFlacBlockHeader, nRate, nChannels, nBits, pullFrames)) {
                return false;
            }
            pAudio->flacHead.insert(pAudio->flacHead.end(), block.begin(), block.end());
        }
        // A file that ends before a block marked last makes the next header read fail, which ends
        // the loop.
        ullPos += kFlacBlockHeader + cbBody;
    }
    unsigned char abSync[2];
    // An ID3v1 tag fills the last 128 bytes of a file and starts with "TAG". The audio is taken up
    // to the end of the file, so such a tag would be copied as if it were frames.
    unsigned char abTrailer[3] = {};
    // Frames of fixed block size only (0xFFF8): the others are rare, and left to the converter.
    if (!ReadExactly(fd, abSync, sizeof abSync, ullPos) || abSync[0] != 0xFF || abSync[1] != 0xF8 ||
        (ullFileSize >= ullPos + kId3v1Size && ReadExactly(fd, abTrailer, sizeof abTrailer, ullFileSize - kId3v1Size) &&
         std::memcmp(abTrailer, "TAG", 3) == 0)) {
        return false;
    }
    pAudio->cbOffset = ullPos;
    pAudio->cbAudio = ullFileSize - ullPos;
    return true;
}

std::unique_ptr<CStreamCopy> CStreamCopy::For(CInputFile &input, bool bNamedInput, bool bSalvage,
                                              const CPcmPipeline &pipeline, const CShape &shape)
{
    const CInputFormat &format = pipeline.Reader().Format();
    // The upper 16 bits of the format value hold the format code.
    const WORD wFormatCode = static_cast<WORD>(shape.dwFormatValue >> 16);
    const bool bFlac = wFormatCode == QCONV_FORMAT_CODE_FLAC || wFormatCode == kFormatCodeHostFlac;
    // The input, the pipeline and the output shape have to agree in rate and channels, and no
    // processing may be set: a 44100 Hz input wanted at 48000 Hz goes to the converter. The input
    // needs a declared length because its frame count is compared below. Whether it is of the same
    // file type shows only when its markers are read.
    const bool bUnchanged = (bFlac || wFormatCode == QCONV_FORMAT_CODE_WAVE) && !pipeline.Processes() &&
                            !format.bFloat && format.nBits == shape.nBits && format.nRate == shape.nRate &&
                            pipeline.Rate() == shape.nRate && format.nChannels == shape.nChannels &&
                            pipeline.Channels() == shape.nChannels && format.bDeclaredLength && format.nFrames >= 0;
    // --salvage asks for what decodes of a damaged input: the converter's path finds it.
    if (!bUnchanged || !bNamedInput || input.IsStreamed() || (bFlac && bSalvage)) {
        return nullptr;
    }
    // The descriptor belongs to this function until a CStreamCopy takes it over, so it is closed
    // here when the audio is not found.
    const int fd = input.NewTagDescriptor();
    if (fd < 0) {
        return nullptr;
    }
    CCopiedAudio audio;
    uint64_t ullFrames = 0;
    bool bFound = false;
    if (bFlac) {
        bFound = FindFlacFrames(fd, shape.nRate, shape.nChannels, shape.nBits, &audio, &ullFrames) &&
                 ullFrames == static_cast<uint64_t>(format.nFrames);
    } else {
        const uint64_t cbFrame = static_cast<uint64_t>(shape.nChannels) * static_cast<uint64_t>(shape.nBits / 8);
        bFound = FindWaveSamples(fd, shape.nBits, shape.nChannels, &audio);
        ullFrames = audio.cbAudio / cbFrame;
        // The count from the file has to equal the reader's: 176400 bytes of 16-bit stereo are
        // 44100 frames. When the two disagree about the length, the converter decides.
        bFound = bFound && ullFrames == static_cast<uint64_t>(format.nFrames);
    }
    if (!bFound) {
        close(fd);
        return nullptr;
    }
    return std::unique_ptr<CStreamCopy>(new CStreamCopy(fd, bFlac, std::move(audio), ullFrames));
}

CStreamCopy::CStreamCopy(int fdInput, bool bFlac, CCopiedAudio audio, uint64_t ullFrames)
    : m_fdInput(fdInput), m_bFlac(bFlac), m_audio(std::move(audio)), m_ullFrames(ullFrames)
{}

// Closes the descriptor handed over by For, so the copy works only while this object lives.
CStreamCopy::~CStreamCopy() { close(m_fdInput); }

bool CStreamCopy::AppendTo(const std::string &path)
{
    // Opened for reading too, because the header already in the file is examined, and without
    // O_TRUNC, which would erase it.
    const int fd = open(path.c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    const bool bDone = m_bFlac ? AppendToFlac(fd) : AppendToWave(fd);
    // close may change errno, so the reason of a failed copy is kept across it.
    const int nError = errno;
    close(fd);
    errno = nError;
    return bDone;
}

bool CStreamCopy::AppendToWave(int fd)
{
    struct stat st {};
    unsigned char abRiff[kRiffHeader];
    unsigned char abData[kChunkHeader];
    // The empty data chunk has to be the very end of the file, so its header is read from the last
    // 8 bytes, whatever chunks stand before it.
    if (fstat(fd, &st) != 0 || static_cast<uint64_t>(st.st_size) < kRiffHeader + kChunkHeader ||
        !ReadExactly(fd, abRiff, sizeof abRiff, 0) ||
        !ReadExactly(fd, abData, sizeof abData, static_cast<uint64_t>(st.st_size) - kChunkHeader)) {
        return false;
    }
    const auto ullHeader = static_cast<uint64_t>(st.st_size);
    if (std::memcmp(abRiff, "RIFF", 4) != 0 || std::memcmp(abData, "data", 4) != 0 || U32(abData + 4) != 0) {
        errno = EINVAL; // not the empty file the converter finishes
        return false;
    }
    if (!CopyRange(m_fdInput, m_audio.cbOffset, fd, ullHeader, m_audio.cbAudio)) {
        return false;
    }
    // The lengths are written only after the samples, so after a failed copy the header still
    // declares no data. With a 44-byte header and 176400 bytes of audio, the data length is 176400
    // and the RIFF length 44 + 176400 - 8 = 176436, as it leaves out its own first 8 bytes.
    PutU32(abData + 4, static_cast<uint32_t>(m_audio.cbAudio));
    PutU32(abRiff + 4, static_cast<uint32_t>(ullHeader + m_audio.cbAudio - 8));
    return WriteExactly(fd, abData, sizeof abData, ullHeader - kChunkHeader) &&
           WriteExactly(fd, abRiff, sizeof abRiff, 0);
}

// The converter's empty FLAC file is its marker, STREAMINFO and the blocks it
// adds (its padding); the input's STREAMINFO and seek table take the place of
// the first, the converter's other blocks follow, then the frames.
bool CStreamCopy::AppendToFlac(int fd)
{
    struct stat st {};
    if (fstat(fd, &st) != 0) {
        return false;
    }
    std::vector<unsigned char> written(static_cast<size_t>(st.st_size));
    constexpr size_t cbEmptyStart = 4 + kFlacBlockHeader + kFlacStreamInfoLength;
    size_t iLast = 0;
    // The metadata has to end exactly where the file does; a file that already holds frames is
    // refused and left untouched.
    if (written.size() < cbEmptyStart || !ReadExactly(fd, written.data(), written.size(), 0) ||
        std::memcmp(written.data(), "fLaC", 4) != 0 || (written[4] & 0x7F) != kFlacStreamInfo ||
        EndOfFlacBlocks(written.data(), written.size(), 4, &iLast) != written.size()) {
        errno = EINVAL; // not the empty file the converter finishes
        return false;
    }
    std::vector<unsigned char> head(written.begin(), written.begin() + 4);
    head.insert(head.end(), m_audio.flacHead.begin(), m_audio.flacHead.end());
    // When the converter's STREAMINFO is not marked last, its further blocks follow and the final
    // one already carries the mark, so nothing has to be set.
    const bool bConverterBlocks = (written[4] & kFlacLastBlock) == 0;
    head.insert(head.end(), written.begin() + cbEmptyStart, written.end());
    // No block in head carries the mark at this point, so the call returns 0; it is made only for
    // iLast.
    if (!bConverterBlocks) {
        // The input's last block ends the metadata.
        EndOfFlacBlocks(head.data(), head.size(), 4, &iLast);
        head[iLast] |= kFlacLastBlock;
    }
    // The new metadata can be longer than the old: the marker, STREAMINFO and a seek table of 10
    // points take 4 + 38 + 184 = 226 bytes before the converter's blocks. So the file is emptied
    // and written again from the start.
    if (ftruncate(fd, 0) != 0) {
        return false;
    }
    // The file's whole size is known: its blocks are allocated at once (where the file system can).
    fallocate(fd, FALLOC_FL_KEEP_SIZE, 0, static_cast<off_t>(head.size() + m_audio.cbAudio));
    if (!WriteExactly(fd, head.data(), head.size(), 0)) {
        return false;
    }
    // The kernel copies while another thread checks the same frames: the check
    // costs no time of its own, and a frame that fails it fails the whole copy.
    CFlacFrameCheck check;
    // The thread writes into check, which may therefore be read only after join. The copy can
    // share m_fdInput with it because CopyRange passes its own offsets and does not move the
    // descriptor's position.
    std::thread checker([&] { check = CheckFlacFrames(m_fdInput, m_audio.cbOffset, m_audio.cbAudio, m_ullFrames); });
    const bool bCopied = CopyRange(m_fdInput, m_audio.cbOffset, fd, head.size(), m_audio.cbAudio);
    // Taken before join, which could change errno in this thread.
    const int nCopyErrno = errno;
    checker.join();
    // The check's verdict comes before the copy's own result: a bad frame is reported as a problem
    // of the input, with its byte offset, even when the copy failed as well.
    if (!check.bValid) {
        m_inputProblem = check.problem + " (at byte " + std::to_string(check.ullBadOffset) + ")";
        errno = EINVAL;
        return false;
    }
    errno = nCopyErrno;
    return bCopied;
}
