#include "host/tags/picture_room.h"

#include <quarnel/quarnelconv.h>

#include <cstdint>
#include <cstdio>

#include "host/tags/picture_types.h"
#include "host/options/output_formats.h"

namespace {

struct CPictureRoom {
    uint64_t cbMax;       // the most the field holding the picture may take
    const char *pszLimit; // that limit, for the user
    bool bShared;         // one field for the whole tag: the pictures share it with each other and the texts
};

// The PICTURE block of FLAC, which Vorbis comments also carry (in base64):
// picture type, MIME type, description, width, height, depth, colours and the
// data, each text and the data after a 32-bit length.
uint64_t PictureBlockBytes(const CTagPicture &picture)
{
    return 32 + picture.mime.size() + picture.description.size() + picture.data.size();
}

uint64_t Base64Bytes(uint64_t cb) { return (cb + 2) / 3 * 4; }

// Beside the pictures: each value as a field or frame of its own with its
// name and size (track and disc as two Vorbis fields), and what a tag has
// around its fields (an encoder's vendor string, the padding an ID3v2 tag
// writer leaves, at most 64 KiB).
constexpr uint64_t kPerTextBytes = 40;
constexpr uint64_t kAroundFieldsBytes = 65536 + 1024;

uint64_t TextBytes(const CTagSet &tags)
{
    uint64_t cb = kAroundFieldsBytes;
    for (const auto &[name, values] : tags.fields) {
        for (const std::string &value : values) {
            cb += kPerTextBytes + name.size() + value.size();
        }
    }
    return cb;
}

// The bytes a picture takes in the tag of the format's container, and the room there.
bool PictureField(DWORD dwFormatValue, const CTagPicture &picture, uint64_t *pcbNeeded, CPictureRoom *pRoom)
{
    switch (dwFormatValue >> 16) {
    case QCONV_FORMAT_CODE_FLAC:
    case kFormatCodeHostFlac:
        // A metadata block's length has 24 bits.
        *pcbNeeded = PictureBlockBytes(picture);
        *pRoom = {(1u << 24) - 1, "a FLAC PICTURE block holds at most 16 MiB", false};
        return true;
    case QCONV_FORMAT_CODE_VEXA:
    case kFormatCodeHostVorbis:
        // METADATA_BLOCK_PICTURE=<base64>, one comment field with a 32-bit length.
        *pcbNeeded = 23 + Base64Bytes(PictureBlockBytes(picture));
        *pRoom = {UINT32_MAX, "an Ogg Vorbis comment holds at most 4 GiB", false};
        return true;
    case QCONV_FORMAT_CODE_TAMO:
    case QCONV_FORMAT_CODE_TAMO_MODE:
    case QCONV_FORMAT_CODE_TAMO_MODE2:
    case kFormatCodeHostOpus:
        // Opus readers may refuse a comment header packet over 120 MiB.
        *pcbNeeded = 23 + Base64Bytes(PictureBlockBytes(picture));
        *pRoom = {120u << 20, "an Opus comment header holds at most 120 MiB", true};
        return true;
    case QCONV_FORMAT_CODE_MP4:
    case kFormatCodeHostM4a:
    case kFormatCodeHostAlac:
        // A data box in the covr box, with 32-bit sizes, among the other items.
        *pcbNeeded = 16 + picture.data.size();
        *pRoom = {UINT32_MAX, "an MP4 box holds at most 4 GiB", true};
        return true;
    case QCONV_FORMAT_CODE_HOST_PCM:
    case QCONV_FORMAT_CODE_WAVE:
    case kFormatCodeHostWav:
    case kFormatCodeHostAiff:
        // The ID3v2 tag of MP3 output, or the ID3v2 chunk of WAVE and AIFF output, with
        // a 28-bit size: an APIC frame (header, encoding, MIME type, picture
        // type, description, data) for each picture beside the text frames.
        *pcbNeeded = 14 + picture.mime.size() + picture.description.size() + 8 + picture.data.size();
        *pRoom = {(1u << 28) - 1, "an ID3v2 tag holds at most 256 MiB", true};
        return true;
    default: return false;
    }
}

std::string TooBigText(const CTagPicture &picture, const char *pszLimit)
{
    char szSize[32];
    std::snprintf(szSize, sizeof szSize, "%.1f MiB", static_cast<double>(picture.data.size()) / (1 << 20));
    return std::string("the ") + PictureTypeName(picture.nType) + " (" + szSize + ") is too big for the file's tag (" +
           pszLimit + "); it is left out";
}

} // namespace

std::vector<std::string> LeaveOutPicturesTooBig(DWORD dwFormatValue, CTagSet &tags)
{
    std::vector<std::string> messages;
    std::vector<CTagPicture> kept;
    uint64_t cbShared = TextBytes(tags);
    for (CTagPicture &picture : tags.pictures) {
        uint64_t cbNeeded = 0;
        CPictureRoom room{};
        if (!PictureField(dwFormatValue, picture, &cbNeeded, &room)) {
            return messages;
        }
        const uint64_t cbTaken = room.bShared ? cbShared + cbNeeded : cbNeeded;
        if (cbTaken > room.cbMax) {
            messages.push_back(TooBigText(picture, room.pszLimit));
            continue;
        }
        cbShared = room.bShared ? cbTaken : cbShared;
        kept.push_back(std::move(picture));
    }
    tags.pictures = std::move(kept);
    return messages;
}
