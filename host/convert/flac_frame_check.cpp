#include "host/convert/flac_frame_check.h"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <vector>

namespace {

constexpr size_t kMaxFrameHeader = 16;
// More than any frame can hold (65535 samples of 8 channels of 33 bits, with
// its headers): a "frame" that runs on past it has lost its end, and the
// window never holds more than this and one read.
constexpr size_t kMaxFrameBytes = size_t{4} << 20;
constexpr size_t kReadStep = size_t{1} << 20;

// CRC-16 of the frames (polynomial 0x8005, MSB first), eight tables so that
// eight bytes are folded in per step.
struct CCrc16Tables {
    std::array<std::array<uint16_t, 256>, 8> table{};
    CCrc16Tables()
    {
        for (unsigned n = 0; n < 256; ++n) {
            auto crc = static_cast<uint16_t>(n << 8);
            for (int bit = 0; bit < 8; ++bit) {
                crc = static_cast<uint16_t>((crc & 0x8000) != 0 ? (crc << 1) ^ 0x8005 : crc << 1);
            }
            table[0][n] = crc;
        }
        for (unsigned n = 0; n < 256; ++n) {
            for (size_t k = 1; k < 8; ++k) {
                const uint16_t prev = table[k - 1][n];
                table[k][n] = static_cast<uint16_t>((prev << 8) ^ table[0][prev >> 8]);
            }
        }
    }
};

uint16_t Crc16(const unsigned char *pb, size_t cb)
{
    static const CCrc16Tables tables;
    const auto &t = tables.table;
    uint16_t crc = 0;
    for (; cb >= 8; pb += 8, cb -= 8) {
        crc = static_cast<uint16_t>(t[7][(crc >> 8) ^ pb[0]] ^ t[6][(crc & 0xFF) ^ pb[1]] ^ t[5][pb[2]] ^ t[4][pb[3]] ^
                                    t[3][pb[4]] ^ t[2][pb[5]] ^ t[1][pb[6]] ^ t[0][pb[7]]);
    }
    for (; cb > 0; ++pb, --cb) {
        crc = static_cast<uint16_t>((crc << 8) ^ t[0][(crc >> 8) ^ *pb]);
    }
    return crc;
}

// CRC-8 of a frame header (polynomial 0x07).
uint8_t Crc8(const unsigned char *pb, size_t cb)
{
    uint8_t crc = 0;
    for (size_t i = 0; i < cb; ++i) {
        crc ^= pb[i];
        for (int bit = 0; bit < 8; ++bit) {
            crc = static_cast<uint8_t>((crc & 0x80) != 0 ? (crc << 1) ^ 0x07 : crc << 1);
        }
    }
    return crc;
}

struct CFrameHeader {
    size_t cbHeader = 0;     // 0 when the bytes are no frame header
    uint64_t ullNumber = 0;  // the frame's number
    uint32_t nBlockSize = 0; // samples per channel
};

// The "UTF-8" coded frame or sample number at pb; its length in *pcb, 0 when malformed.
uint64_t CodedNumber(const unsigned char *pb, size_t *pcb)
{
    unsigned nExtra = 0;
    uint64_t ullValue = pb[0];
    if (pb[0] >= 0x80) {
        for (unsigned char mask = 0x40; (pb[0] & mask) != 0 && nExtra < 6; mask >>= 1) {
            ++nExtra;
        }
        if (nExtra == 0 || (nExtra < 6 && (pb[0] & (0x40 >> nExtra)) != 0)) {
            *pcb = 0;
            return 0;
        }
        ullValue = pb[0] & (0x3Fu >> nExtra);
    }
    for (unsigned i = 1; i <= nExtra; ++i) {
        if ((pb[i] & 0xC0) != 0x80) {
            *pcb = 0;
            return 0;
        }
        ullValue = ullValue << 6 | (pb[i] & 0x3Fu);
    }
    *pcb = 1 + nExtra;
    return ullValue;
}

// A frame header of a stream of fixed block size at pb (at least kMaxFrameHeader bytes readable).
CFrameHeader ParseFrameHeader(const unsigned char *pb)
{
    CFrameHeader header;
    const unsigned bsCode = pb[2] >> 4;
    const unsigned srCode = pb[2] & 0xFu;
    if (pb[0] != 0xFF || pb[1] != 0xF8 || bsCode == 0 || srCode == 15 || (pb[3] >> 4) > 10 ||
        ((pb[3] >> 1) & 0x7u) == 3 || (pb[3] & 1u) != 0) {
        return header;
    }
    size_t cbNumber = 0;
    const uint64_t ullNumber = CodedNumber(pb + 4, &cbNumber);
    if (cbNumber == 0) {
        return header;
    }
    size_t i = 4 + cbNumber;
    uint32_t nBlockSize = 0;
    if (bsCode == 1) {
        nBlockSize = 192;
    } else if (bsCode <= 5) {
        nBlockSize = 576u << (bsCode - 2);
    } else if (bsCode == 6) {
        nBlockSize = pb[i++] + 1u;
    } else if (bsCode == 7) {
        nBlockSize = (static_cast<uint32_t>(pb[i]) << 8 | pb[i + 1]) + 1u;
        i += 2;
    } else {
        nBlockSize = 256u << (bsCode - 8);
    }
    i += srCode == 12 ? 1 : (srCode == 13 || srCode == 14 ? 2 : 0);
    if (Crc8(pb, i) != pb[i]) {
        return header;
    }
    header.cbHeader = i + 1;
    header.ullNumber = ullNumber;
    header.nBlockSize = nBlockSize;
    return header;
}

// The frames as a window over the file that slides on as they are checked.
class CFrameWalk {
public:
    CFrameWalk(int fd, uint64_t ullOffset, uint64_t cbFrames)
        : m_fd(fd), m_ullNext(ullOffset), m_ullEnd(ullOffset + cbFrames)
    {}

    // Bytes [*piKeep, m_cbHave) stay; the rest of the window is refilled.
    // False at the end or on a read error.
    bool Refill(size_t *piKeep)
    {
        if (m_ullNext >= m_ullEnd) {
            return false;
        }
        const size_t iKeep = *piKeep;
        if (m_cbHave > iKeep) {
            std::memmove(m_buffer.data(), m_buffer.data() + iKeep, m_cbHave - iKeep);
        }
        m_cbHave -= iKeep;
        m_ullBase += iKeep;
        *piKeep = 0;
        const size_t cbWant = static_cast<size_t>(std::min<uint64_t>(kReadStep, m_ullEnd - m_ullNext));
        m_buffer.resize(m_cbHave + cbWant + kMaxFrameHeader);
        const ssize_t n = pread(m_fd, m_buffer.data() + m_cbHave, cbWant, static_cast<off_t>(m_ullNext));
        if (n <= 0) {
            m_bReadFailed = true;
            return false;
        }
        if (m_cbHave == 0) {
            m_ullBase = m_ullNext;
        }
        m_cbHave += static_cast<size_t>(n);
        m_ullNext += static_cast<uint64_t>(n);
        // Zeros after the bytes read, so that a header is parsed past them without reading out of bounds.
        std::memset(m_buffer.data() + m_cbHave, 0, m_buffer.size() - m_cbHave);
        return true;
    }

    bool AtEnd() const { return m_ullNext >= m_ullEnd; }
    bool ReadFailed() const { return m_bReadFailed; }
    const unsigned char *Data() const { return m_buffer.data(); }
    size_t Have() const { return m_cbHave; }
    uint64_t OffsetOf(size_t i) const { return m_ullBase + i; }

private:
    int m_fd;
    uint64_t m_ullNext;
    uint64_t m_ullEnd;
    uint64_t m_ullBase = 0;
    std::vector<unsigned char> m_buffer;
    size_t m_cbHave = 0;
    bool m_bReadFailed = false;
};

CFlacFrameCheck Bad(uint64_t ullOffset, const std::string &problem)
{
    CFlacFrameCheck check;
    check.ullBadOffset = ullOffset;
    check.problem = problem;
    return check;
}

} // namespace

CFlacFrameCheck CheckFlacFrames(int fd, uint64_t ullOffset, uint64_t cbFrames, uint64_t ullTotalSamples)
{
    CFrameWalk walk(fd, ullOffset, cbFrames);
    size_t iFrame = 0;
    if (!walk.Refill(&iFrame) || walk.Have() < 2) {
        return Bad(ullOffset, "no frame follows the metadata");
    }
    uint64_t ullSamples = 0;
    uint64_t ullNextNumber = 0;
    for (;;) {
        const CFrameHeader header = ParseFrameHeader(walk.Data() + iFrame);
        if (header.cbHeader == 0 || header.ullNumber != ullNextNumber) {
            return Bad(walk.OffsetOf(iFrame), "a frame header is damaged or out of sequence");
        }
        const uint64_t ullFollowing = ullNextNumber + 1;
        // The frame ends where the next header of the sequence starts, or with the stream.
        size_t iEnd = 0;
        size_t iScan = iFrame + header.cbHeader;
        while (iEnd == 0) {
            if (iScan - iFrame > kMaxFrameBytes) {
                return Bad(walk.OffsetOf(iFrame), "a frame has no end");
            }
            const auto *pFound = static_cast<const unsigned char *>(
                iScan < walk.Have() ? std::memchr(walk.Data() + iScan, 0xFF, walk.Have() - iScan) : nullptr);
            if (pFound == nullptr || static_cast<size_t>(pFound - walk.Data()) + kMaxFrameHeader > walk.Have()) {
                const size_t iKept = iFrame;
                iScan = pFound != nullptr ? static_cast<size_t>(pFound - walk.Data()) : walk.Have();
                if (walk.Refill(&iFrame)) {
                    iScan -= iKept;
                    continue;
                }
                if (walk.ReadFailed()) {
                    return Bad(walk.OffsetOf(iFrame), std::string("reading it failed: ") + std::strerror(errno));
                }
                if (pFound == nullptr) {
                    iEnd = walk.Have();
                    break;
                }
            }
            const size_t iCandidate = static_cast<size_t>(pFound - walk.Data());
            const CFrameHeader next = ParseFrameHeader(pFound);
            if (next.cbHeader != 0 && next.ullNumber == ullFollowing) {
                iEnd = iCandidate;
            } else {
                iScan = iCandidate + 1;
            }
        }
        const unsigned char *pbFrame = walk.Data() + iFrame;
        const size_t cbFrame = iEnd - iFrame;
        if (cbFrame < header.cbHeader + 2 ||
            Crc16(pbFrame, cbFrame - 2) != (static_cast<uint16_t>(pbFrame[cbFrame - 2] << 8) | pbFrame[cbFrame - 1])) {
            return Bad(walk.OffsetOf(iFrame), "a frame fails its CRC check");
        }
        ullSamples += header.nBlockSize;
        ullNextNumber = ullFollowing;
        iFrame = iEnd;
        if (iFrame == walk.Have() && walk.AtEnd()) {
            break;
        }
    }
    if (ullSamples != ullTotalSamples) {
        return Bad(ullOffset + cbFrames, "the frames hold " + std::to_string(ullSamples) + " samples, not the " +
                                             std::to_string(ullTotalSamples) + " its STREAMINFO gives");
    }
    CFlacFrameCheck check;
    check.bValid = true;
    return check;
}
