/*
 * Packs a picture's fields into one byte block and returns that block as base64 text.
 * PictureCommentValue checks the size first, then appends big-endian numbers and length-prefixed
 * strings in a fixed order, and Base64 converts the finished block in one pass. No state is kept
 * between calls.
 */
#include "codecs/vorbis/picture_block.h"

#include <cstdint>
#include <vector>

namespace {

constexpr size_t kMaxCommentBytes = 0x7FFFFFFF;

void PutBigEndian(std::vector<uint8_t> &block, size_t nValue)
{
    // Shifts of 24, 16, 8 and 0 give exactly four bytes, highest first: 0x0102 becomes 00 00 01
    // 02.
    for (int nShift = 24; nShift >= 0; nShift -= 8) {
        block.push_back(static_cast<uint8_t>(nValue >> nShift & 0xFF));
    }
}

void PutText(std::vector<uint8_t> &block, const std::string &text)
{
    PutBigEndian(block, text.size());
    block.insert(block.end(), text.begin(), text.end());
}

std::string Base64(const std::vector<uint8_t> &bytes)
{
    static constexpr char kDigits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string text;
    text.reserve((bytes.size() + 2) / 3 * 4);
    for (size_t i = 0; i < bytes.size(); i += 3) {
        const size_t cbLeft = bytes.size() - i;
        // Bytes absent from a short last group count as zero bits and show as '=': the single byte
        // 0x4D gives "TQ==".
        const uint32_t nGroup = static_cast<uint32_t>(bytes[i]) << 16 |
                                (cbLeft > 1 ? static_cast<uint32_t>(bytes[i + 1]) << 8 : 0) |
                                (cbLeft > 2 ? bytes[i + 2] : 0);
        text += kDigits[nGroup >> 18 & 0x3F];
        text += kDigits[nGroup >> 12 & 0x3F];
        text += cbLeft > 1 ? kDigits[nGroup >> 6 & 0x3F] : '=';
        text += cbLeft > 2 ? kDigits[nGroup & 0x3F] : '=';
    }
    return text;
}

} // namespace

std::string PictureCommentValue(const CCodecPicture &picture)
{
    // 32 is eight four-byte numbers: type, two text lengths, width, height, depth, colours and
    // data length.
    const size_t cbBlock = 32 + picture.mimeType.size() + picture.description.size() + picture.data.size();
    // Room is left for the key and the comment's length field.
    if (cbBlock > (kMaxCommentBytes - 64) / 4 * 3) {
        return {};
    }
    std::vector<uint8_t> block;
    block.reserve(cbBlock);
    PutBigEndian(block, picture.nType);
    PutText(block, picture.mimeType);
    PutText(block, picture.description);
    for (uint32_t nValue : {picture.nWidth, picture.nHeight, picture.nDepth, picture.nColours}) {
        PutBigEndian(block, nValue);
    }
    PutBigEndian(block, picture.data.size());
    block.insert(block.end(), picture.data.begin(), picture.data.end());
    return Base64(block);
}
