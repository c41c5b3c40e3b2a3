#include "host/tags/picture_room.h"

#include <quarnel/quarnelconv.h>

#include <cstdint>
#include <cstdio>

#include "host/options/output_formats.h"

namespace {

struct CPictureRoom {
    uint64_t cbMax;       // the most the field holding the picture may take
    const char *pszLimit; // that limit, for the user
};

// The PICTURE block of FLAC, which Vorbis comments also carry (in base64):
// picture type, MIME type, description, width, height, depth, colours and the
// data, each text and the data after a 32-bit length; the description is empty.
uint64_t PictureBlockBytes(const CTagPicture &picture) { return 32 + picture.mime.size() + picture.data.size(); }

uint64_t Base64Bytes(uint64_t cb) { return (cb + 2) / 3 * 4; }

// Beside the picture: each text as a field or frame of its own with its name and
// size (track and disc as two Vorbis fields), and what a tag has around its fields
// (an encoder's vendor string, the padding an ID3v2 tag writer leaves, at most 64 KiB).
constexpr uint64_t kPerTextBytes = 40;
constexpr uint64_t kAroundFieldsBytes = 65536 + 1024;

uint64_t TextBytes(const CTagSet &tags)
{
    uint64_t cb = kAroundFieldsBytes;
    for (const auto &[key, value] : tags.texts) {
        cb += kPerTextBytes + value.size();
    }
    return cb;
}

// The bytes the picture takes in the tag of the format's container, and the room there.
bool PictureField(DWORD dwFormatValue, const CTagSet &tags, uint64_t *pcbNeeded, CPictureRoom *pRoom)
{
    const CTagPicture &picture = *tags.picture;
    switch (dwFormatValue >> 16) {
    case QCONV_FORMAT_CODE_FLAC:
    case kFormatCodeHostFlac:
        // A metadata block's length has 24 bits.
        *pcbNeeded = PictureBlockBytes(picture);
        *pRoom = {(1u << 24) - 1, "a FLAC PICTURE block holds at most 16 MiB"};
        return true;
    case QCONV_FORMAT_CODE_VEXA:
        // METADATA_BLOCK_PICTURE=<base64>, one comment field with a 32-bit length.
        *pcbNeeded = 23 + Base64Bytes(PictureBlockBytes(picture));
        *pRoom = {UINT32_MAX, "an Ogg Vorbis comment holds at most 4 GiB"};
        return true;
    case QCONV_FORMAT_CODE_TAMO:
    case QCONV_FORMAT_CODE_TAMO_MODE:
    case QCONV_FORMAT_CODE_TAMO_MODE2:
        // Opus readers may refuse a comment header packet over 120 MiB.
        *pcbNeeded = 23 + Base64Bytes(PictureBlockBytes(picture)) + TextBytes(tags);
        *pRoom = {120u << 20, "an Opus comment header holds at most 120 MiB"};
        return true;
    case QCONV_FORMAT_CODE_MP4:
        // The covr box and the data box in it, with 32-bit sizes, among the other items.
        *pcbNeeded = 24 + picture.data.size() + TextBytes(tags);
        *pRoom = {UINT32_MAX, "an MP4 box holds at most 4 GiB"};
        return true;
    case QCONV_FORMAT_CODE_HOST_PCM:
        // The ID3v2.4 tag of MP3 output, with a 28-bit size: the APIC frame (encoding,
        // MIME type, picture type, empty description, data) beside the text frames.
        *pcbNeeded = 14 + picture.mime.size() + picture.data.size() + TextBytes(tags);
        *pRoom = {(1u << 28) - 1, "an ID3v2 tag holds at most 256 MiB"};
        return true;
    default:
        return false;
    }
}

} // namespace

std::string PictureTooBig(DWORD dwFormatValue, const CTagSet &tags)
{
    uint64_t cbNeeded = 0;
    CPictureRoom room{};
    if (!tags.picture || !PictureField(dwFormatValue, tags, &cbNeeded, &room) || cbNeeded <= room.cbMax) {
        return {};
    }
    char szSize[32];
    std::snprintf(szSize, sizeof szSize, "%.1f MiB", static_cast<double>(tags.picture->data.size()) / (1 << 20));
    return std::string("the cover (") + szSize + ") is too big for the file's tag (" + room.pszLimit + ")";
}
