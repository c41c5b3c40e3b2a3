#include "codecs/flac/flac_frame_renumber.h"

#include <array>

namespace {

constexpr uint64_t kMaxFixedFrameNumber = (uint64_t{1} << 31) - 1;
constexpr size_t kMaxHeader = 16; // sync to CRC-8: 4 + 6 (number) + 2 (block size) + 2 (rate) + 1

constexpr std::array<uint8_t, 256> MakeCrc8Table()
{
    std::array<uint8_t, 256> table{};
    for (unsigned i = 0; i < 256; ++i) {
        unsigned crc = i;
        for (int bit = 0; bit < 8; ++bit) {
            crc = (crc & 0x80) != 0 ? (crc << 1) ^ 0x07 : crc << 1;
        }
        table[i] = static_cast<uint8_t>(crc);
    }
    return table;
}

constexpr std::array<uint16_t, 256> MakeCrc16Table()
{
    std::array<uint16_t, 256> table{};
    for (unsigned i = 0; i < 256; ++i) {
        unsigned crc = i << 8;
        for (int bit = 0; bit < 8; ++bit) {
            crc = (crc & 0x8000) != 0 ? (crc << 1) ^ 0x8005 : crc << 1;
        }
        table[i] = static_cast<uint16_t>(crc);
    }
    return table;
}

constexpr std::array<uint8_t, 256> kCrc8 = MakeCrc8Table();
constexpr std::array<uint16_t, 256> kCrc16 = MakeCrc16Table();

uint8_t FlacCrc8(const uint8_t *pb, size_t cb)
{
    uint8_t crc = 0;
    for (size_t i = 0; i < cb; ++i) {
        crc = kCrc8[crc ^ pb[i]];
    }
    return crc;
}

uint16_t FlacCrc16(const uint8_t *pb, size_t cb)
{
    uint16_t crc = 0;
    for (size_t i = 0; i < cb; ++i) {
        crc = static_cast<uint16_t>((crc << 8) ^ kCrc16[(crc >> 8) ^ pb[i]]);
    }
    return crc;
}

// The product of two polynomials over GF(2) below degree 16, modulo the CRC-16 polynomial.
uint16_t MultiplyModCrc16(uint16_t a, uint16_t b)
{
    uint32_t product = 0;
    for (int bit = 15; bit >= 0; --bit) {
        product <<= 1;
        if ((product & 0x10000) != 0) {
            product ^= 0x18005;
        }
        if (((b >> bit) & 1) != 0) {
            product ^= a;
        }
    }
    return static_cast<uint16_t>(product);
}

// x to the power 8 * cb, modulo the CRC-16 polynomial: what cb bytes do to a CRC before them.
uint16_t Crc16Shift(size_t cb)
{
    uint16_t result = 1;
    uint16_t power = 0x100;
    for (; cb != 0; cb >>= 1) {
        if ((cb & 1) != 0) {
            result = MultiplyModCrc16(result, power);
        }
        power = MultiplyModCrc16(power, power);
    }
    return result;
}

// Bytes of the UTF-8 coded number that starts with byte b, or 0 for a byte no number starts with.
size_t CodedNumberLength(uint8_t b)
{
    size_t n = 0;
    while (n < 8 && (b & (0x80u >> n)) != 0) {
        ++n;
    }
    if (n == 0) {
        return 1;
    }
    return n == 1 || n > 6 ? 0 : n;
}

// Writes nValue (at most 31 bits) UTF-8 coded; returns its length.
size_t CodeNumber(uint64_t nValue, uint8_t *pOut)
{
    if (nValue < 0x80) {
        pOut[0] = static_cast<uint8_t>(nValue);
        return 1;
    }
    size_t n = 2;
    while (n < 6 && nValue >= (uint64_t{1} << (5 * n + 1))) {
        ++n;
    }
    for (size_t i = n - 1; i > 0; --i) {
        pOut[i] = static_cast<uint8_t>(0x80 | (nValue & 0x3F));
        nValue >>= 6;
    }
    pOut[0] = static_cast<uint8_t>((0xFF00u >> n) | nValue);
    return n;
}

// Bytes after the frame number that the header's block-size and rate codes call for.
size_t ExtraHeaderBytes(uint8_t bCodes)
{
    const unsigned blockCode = bCodes >> 4;
    const unsigned rateCode = bCodes & 0x0F;
    const size_t cbBlock = blockCode == 6 ? 1 : blockCode == 7 ? 2 : 0;
    const size_t cbRate = rateCode == 12 ? 1 : rateCode == 13 || rateCode == 14 ? 2 : 0;
    return cbBlock + cbRate;
}

} // namespace

bool AppendRenumberedFrame(const uint8_t *pFrame, size_t cbFrame, uint64_t nFrameNumber, std::vector<uint8_t> &out)
{
    // Sync code with the fixed-block-size strategy: 0xFFF8 (0xFFF9 is variable block size).
    if (cbFrame < 6 || pFrame[0] != 0xFF || pFrame[1] != 0xF8 || nFrameNumber > kMaxFixedFrameNumber) {
        return false;
    }
    const size_t cbOldNumber = CodedNumberLength(pFrame[4]);
    const size_t cbExtra = ExtraHeaderBytes(pFrame[2]);
    const size_t cbOldHeader = 4 + cbOldNumber + cbExtra + 1;
    if (cbOldNumber == 0 || cbFrame < cbOldHeader + 2) {
        return false;
    }
    uint8_t header[kMaxHeader];
    header[0] = pFrame[0];
    header[1] = pFrame[1];
    header[2] = pFrame[2];
    header[3] = pFrame[3];
    size_t cbHeader = 4 + CodeNumber(nFrameNumber, header + 4);
    for (size_t i = 0; i < cbExtra; ++i) {
        header[cbHeader++] = pFrame[4 + cbOldNumber + i];
    }
    header[cbHeader] = FlacCrc8(header, cbHeader);
    ++cbHeader;
    const uint8_t *pBody = pFrame + cbOldHeader;
    const size_t cbBody = cbFrame - cbOldHeader - 2;
    // The CRC of header and body is the header's CRC carried across the body,
    // added to the body's own: only the header's part changes.
    const auto crcOld = static_cast<uint16_t>(pFrame[cbFrame - 2] << 8 | pFrame[cbFrame - 1]);
    const uint16_t crcHeaders = FlacCrc16(pFrame, cbOldHeader) ^ FlacCrc16(header, cbHeader);
    const auto crc = static_cast<uint16_t>(crcOld ^ MultiplyModCrc16(crcHeaders, Crc16Shift(cbBody)));
    out.insert(out.end(), header, header + cbHeader);
    out.insert(out.end(), pBody, pBody + cbBody);
    out.push_back(static_cast<uint8_t>(crc >> 8));
    out.push_back(static_cast<uint8_t>(crc));
    return true;
}
