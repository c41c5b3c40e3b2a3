#include "host/tags/tag_reader.h"

#include <taglib/attachedpictureframe.h>
#include <taglib/aifffile.h>
#include <taglib/fileref.h>
#include <taglib/flacfile.h>
#include <taglib/id3v2tag.h>
#include <taglib/infotag.h>
#include <taglib/mp4file.h>
#include <taglib/mpegfile.h>
#include <taglib/tpropertymap.h>
#include <taglib/wavfile.h>
#include <taglib/xiphcomment.h>

#include <array>

#include "host/tags/tag_field_names.h"
#include "host/tags/tag_input_stream.h"

namespace {

// RIFF INFO chunk ids of the fields that INFO holds.
struct CInfoField {
    const char *pszChunk;
    const char *pszKey;
};
constexpr std::array<CInfoField, 9> kInfoFields = {{
    {"INAM", "title"},
    {"IART", "artist"},
    {"IPRD", "album"},
    {"IGNR", "genre"},
    {"ICRD", "date"},
    {"ICMT", "comment"},
    {"IPRT", "track"},
    {"ITRK", "track"},
    {"IMUS", "composer"},
}};

std::string Utf8(const TagLib::String &text) { return text.to8Bit(true); }

CTagPicture MakePicture(const TagLib::String &mime, const TagLib::ByteVector &data)
{
    CTagPicture picture;
    picture.mime = Utf8(mime);
    picture.data.assign(data.begin(), data.end());
    return picture;
}

// The first value of a property; empty when it is missing or has no value (an
// ID3v2 text frame with no text).
std::string FirstValue(const TagLib::PropertyMap &map, const char *pszName)
{
    const auto found = map.find(pszName);
    return found == map.end() || found->second.isEmpty() ? std::string() : Utf8(found->second.front());
}

// "3" and a total of "12" read as "3/12".
std::string NumberWithTotal(const TagLib::PropertyMap &map, const char *pszNumber, const char *pszTotal)
{
    const std::string number = FirstValue(map, pszNumber);
    const std::string total = FirstValue(map, pszTotal);
    if (number.empty() || total.empty() || number.find('/') != std::string::npos) {
        return number;
    }
    return number + "/" + total;
}

void ReadPropertyMap(const TagLib::PropertyMap &map, CTagSet &tags)
{
    for (const CTagFieldName &field : TagFieldNames()) {
        if (field.pszTotalKey != nullptr) {
            tags.Set(field.pszKey, NumberWithTotal(map, field.pszPropertyKey, field.pszTotalKey));
            continue;
        }
        for (const char *pszName : {field.pszPropertyKey, field.pszReadAlso}) {
            const std::string value = pszName != nullptr ? FirstValue(map, pszName) : std::string();
            if (!value.empty()) {
                tags.Set(field.pszKey, value);
                break;
            }
        }
    }
}

void ReadInfoTag(TagLib::RIFF::Info::Tag *pInfo, CTagSet &tags)
{
    for (const CInfoField &field : kInfoFields) {
        const std::string text = Utf8(pInfo->fieldText(field.pszChunk));
        if (!text.empty()) {
            tags.Set(field.pszKey, text);
        }
    }
}

// The front cover of a picture list, else its first picture.
template <class TPicture, class TList, class TIsFront, class TMake>
std::optional<CTagPicture> ChoosePicture(const TList &pictures, TIsFront isFront, TMake make)
{
    std::optional<CTagPicture> chosen;
    for (TPicture picture : pictures) {
        if (isFront(picture)) {
            return make(picture);
        }
        if (!chosen) {
            chosen = make(picture);
        }
    }
    return chosen;
}

std::optional<CTagPicture> FlacPicture(const TagLib::List<TagLib::FLAC::Picture *> &pictures)
{
    return ChoosePicture<TagLib::FLAC::Picture *>(
        pictures, [](auto *p) { return p->type() == TagLib::FLAC::Picture::FrontCover; },
        [](auto *p) { return MakePicture(p->mimeType(), p->data()); });
}

// The APIC frames TagLib could parse: an encrypted frame, or one it cannot
// decompress, stays an unknown frame under the same id.
TagLib::List<TagLib::ID3v2::AttachedPictureFrame *> PictureFrames(TagLib::ID3v2::Tag *pTag)
{
    TagLib::List<TagLib::ID3v2::AttachedPictureFrame *> pictures;
    for (TagLib::ID3v2::Frame *pFrame : pTag->frameList("APIC")) {
        if (auto *pPicture = dynamic_cast<TagLib::ID3v2::AttachedPictureFrame *>(pFrame)) {
            pictures.append(pPicture);
        }
    }
    return pictures;
}

std::optional<CTagPicture> Id3v2Picture(TagLib::ID3v2::Tag *pTag)
{
    if (pTag == nullptr) {
        return std::nullopt;
    }
    return ChoosePicture<TagLib::ID3v2::AttachedPictureFrame *>(
        PictureFrames(pTag), [](auto *p) { return p->type() == TagLib::ID3v2::AttachedPictureFrame::FrontCover; },
        [](auto *p) { return MakePicture(p->mimeType(), p->picture()); });
}

const char *CoverArtMime(TagLib::MP4::CoverArt::Format format)
{
    switch (format) {
    case TagLib::MP4::CoverArt::PNG: return "image/png";
    case TagLib::MP4::CoverArt::GIF: return "image/gif";
    case TagLib::MP4::CoverArt::BMP: return "image/bmp";
    default: return "image/jpeg";
    }
}

std::optional<CTagPicture> Mp4Picture(TagLib::MP4::Tag *pTag)
{
    if (pTag == nullptr || !pTag->contains("covr")) {
        return std::nullopt;
    }
    const TagLib::MP4::CoverArtList covers = pTag->item("covr").toCoverArtList();
    if (covers.isEmpty()) {
        return std::nullopt;
    }
    return MakePicture(CoverArtMime(covers.front().format()), covers.front().data());
}

// Reads the fields of the container's own tag where the generic property map
// loses detail (RIFF INFO dates), and the picture.
void ReadContainerSpecifics(TagLib::File *pFile, CTagSet &tags)
{
    if (auto *pFlac = dynamic_cast<TagLib::FLAC::File *>(pFile)) {
        tags.picture = FlacPicture(pFlac->pictureList());
        if (!tags.picture && pFlac->hasXiphComment()) {
            tags.picture = FlacPicture(pFlac->xiphComment()->pictureList());
        }
    } else if (auto *pXiph = dynamic_cast<TagLib::Ogg::XiphComment *>(pFile->tag())) {
        tags.picture = FlacPicture(pXiph->pictureList());
    } else if (auto *pMpeg = dynamic_cast<TagLib::MPEG::File *>(pFile)) {
        tags.picture = Id3v2Picture(pMpeg->hasID3v2Tag() ? pMpeg->ID3v2Tag() : nullptr);
    } else if (auto *pWav = dynamic_cast<TagLib::RIFF::WAV::File *>(pFile)) {
        if (pWav->hasID3v2Tag()) {
            tags.picture = Id3v2Picture(pWav->ID3v2Tag());
        } else if (pWav->hasInfoTag()) {
            ReadInfoTag(pWav->InfoTag(), tags);
        }
    } else if (auto *pAiff = dynamic_cast<TagLib::RIFF::AIFF::File *>(pFile)) {
        tags.picture = Id3v2Picture(pAiff->hasID3v2Tag() ? pAiff->tag() : nullptr);
    } else if (auto *pMp4 = dynamic_cast<TagLib::MP4::File *>(pFile)) {
        tags.picture = Mp4Picture(pMp4->tag());
    }
}

} // namespace

bool ReadInputTags(CInputFile &input, const std::string &name, CTagSet &tags)
{
    tags = CTagSet();
    const int fd = input.NewTagDescriptor();
    if (fd < 0) {
        return false;
    }
    CTagInputStream stream(fd, name);
    const TagLib::FileRef file(&stream, false);
    if (file.isNull() || file.file() == nullptr || !file.file()->isValid()) {
        return false;
    }
    ReadPropertyMap(file.file()->properties(), tags);
    ReadContainerSpecifics(file.file(), tags);
    return true;
}
