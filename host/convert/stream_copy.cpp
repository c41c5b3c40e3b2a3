#include "host/convert/stream_copy.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <quarnel/quarnelconv.h>

#include <cerrno>
#include <cstring>
#include <vector>

namespace {

constexpr uint64_t kChunkHeader = 8;
constexpr uint64_t kRiffHeader = 12;
constexpr uint16_t kWaveFormatPcm = 1;
constexpr uint16_t kWaveFormatExtensible = 0xFFFE;
// KSDATAFORMAT_SUBTYPE_PCM after its first two bytes (which hold the format tag 1).
constexpr unsigned char kPcmSubtypeRest[14] = {0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80,
                                               0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};
// The most moved by one call, and the buffer where the kernel cannot copy by itself.
constexpr size_t kCopyStep = 1 << 20;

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

bool ReadExactly(int fd, void *pData, size_t cb, uint64_t ullPos)
{
    return pread(fd, pData, cb, static_cast<off_t>(ullPos)) == static_cast<ssize_t>(cb);
}

bool WriteExactly(int fd, const void *pData, size_t cb, uint64_t ullPos)
{
    const auto *pb = static_cast<const unsigned char *>(pData);
    while (cb > 0) {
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
    if (cbBody < 16 || U16(pbBody + 2) != nChannels || U16(pbBody + 14) != nBits ||
        U16(pbBody + 12) != nChannels * nBits / 8) {
        return false;
    }
    const uint16_t wTag = U16(pbBody);
    if (wTag == kWaveFormatPcm) {
        return true;
    }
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
        const size_t cbStep = cb < kCopyStep ? static_cast<size_t>(cb) : kCopyStep;
        ssize_t n = -1;
        if (bKernel) {
            n = copy_file_range(fdIn, &offIn, fdOut, &offOut, cbStep, 0);
            if (n < 0 && (errno == EXDEV || errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP)) {
                bKernel = false;
                buffer.resize(kCopyStep);
                continue;
            }
        } else {
            n = pread(fdIn, buffer.data(), cbStep, offIn);
            if (n > 0 && !WriteExactly(fdOut, buffer.data(), static_cast<size_t>(n), static_cast<uint64_t>(offOut))) {
                return false;
            }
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

} // namespace

bool FindWaveSamples(int fd, int nBits, int nChannels, CWaveSamples *pSamples)
{
    struct stat st {};
    unsigned char abRiff[kRiffHeader];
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
            bPcm = ReadExactly(fd, abBody, cbRead, ullPos + kChunkHeader) && IsPlainPcm(abBody, cbChunk, nBits, nChannels);
        } else if (std::memcmp(abHeader, "data", 4) == 0) {
            const uint64_t cbFrame = static_cast<uint64_t>(nChannels) * static_cast<uint64_t>(nBits / 8);
            pSamples->cbOffset = ullPos + kChunkHeader;
            pSamples->cbData = cbChunk / cbFrame * cbFrame;
            return bPcm && pSamples->cbOffset + cbChunk <= ullFileSize;
        }
        ullPos += kChunkHeader + cbChunk + (cbChunk & 1u);
    }
    return false;
}

std::unique_ptr<CStreamCopy> CStreamCopy::ForWave(CInputFile &input, const CPcmPipeline &pipeline,
                                                  DWORD dwFormatValue, int nOutputRate, int nOutputChannels,
                                                  int nOutputBits)
{
    const CInputFormat &format = pipeline.Reader().Format();
    const bool bUnchanged = (dwFormatValue >> 16) == QCONV_FORMAT_CODE_WAVE && !pipeline.Processes() &&
                            !format.bFloat && format.nBits == nOutputBits && format.nRate == nOutputRate &&
                            pipeline.Rate() == nOutputRate && format.nChannels == nOutputChannels &&
                            pipeline.Channels() == nOutputChannels && format.bDeclaredLength && format.nFrames >= 0;
    if (!bUnchanged || input.IsStreamed()) {
        return nullptr;
    }
    const int fd = input.NewTagDescriptor();
    if (fd < 0) {
        return nullptr;
    }
    CWaveSamples samples;
    const uint64_t cbFrame = static_cast<uint64_t>(nOutputChannels) * static_cast<uint64_t>(nOutputBits / 8);
    if (!FindWaveSamples(fd, nOutputBits, nOutputChannels, &samples) ||
        samples.cbData / cbFrame != static_cast<uint64_t>(format.nFrames)) {
        close(fd);
        return nullptr;
    }
    return std::unique_ptr<CStreamCopy>(new CStreamCopy(fd, samples, samples.cbData / cbFrame));
}

CStreamCopy::CStreamCopy(int fdInput, const CWaveSamples &samples, uint64_t ullFrames)
    : m_fdInput(fdInput), m_samples(samples), m_ullFrames(ullFrames)
{
}

CStreamCopy::~CStreamCopy()
{
    close(m_fdInput);
}

bool CStreamCopy::AppendTo(const std::string &path)
{
    const int fd = open(path.c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    struct stat st {};
    unsigned char abRiff[kRiffHeader];
    unsigned char abData[kChunkHeader];
    bool bDone = fstat(fd, &st) == 0 && static_cast<uint64_t>(st.st_size) >= kRiffHeader + kChunkHeader &&
                 ReadExactly(fd, abRiff, sizeof abRiff, 0) &&
                 ReadExactly(fd, abData, sizeof abData, static_cast<uint64_t>(st.st_size) - kChunkHeader);
    const auto ullHeader = static_cast<uint64_t>(st.st_size);
    if (bDone && (std::memcmp(abRiff, "RIFF", 4) != 0 || std::memcmp(abData, "data", 4) != 0 || U32(abData + 4) != 0)) {
        errno = EINVAL; // not the empty file the converter finishes
        bDone = false;
    }
    if (bDone) {
        bDone = CopyRange(m_fdInput, m_samples.cbOffset, fd, ullHeader, m_samples.cbData);
    }
    if (bDone) {
        PutU32(abData + 4, static_cast<uint32_t>(m_samples.cbData));
        PutU32(abRiff + 4, static_cast<uint32_t>(ullHeader + m_samples.cbData - 8));
        bDone = WriteExactly(fd, abData, sizeof abData, ullHeader - kChunkHeader) &&
                WriteExactly(fd, abRiff, sizeof abRiff, 0);
    }
    const int nError = errno;
    close(fd);
    errno = nError;
    return bDone;
}
