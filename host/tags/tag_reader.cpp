#include "host/tags/tag_reader.h"

#include <taglib/aifffile.h>
#include <taglib/asffile.h>
#include <taglib/asfpicture.h>
#include <taglib/attachedpictureframe.h>
#include <taglib/fileref.h>
#include <taglib/flacfile.h>
#include <taglib/id3v2tag.h>
#include <taglib/infotag.h>
#include <taglib/mp4file.h>
#include <taglib/mpegfile.h>
#include <taglib/tpropertymap.h>
#include <taglib/wavfile.h>
#include <taglib/xiphcomment.h>

#include <algorithm>
#include <array>

#include "host/tags/flac_cue_sheet.h"
#include "host/tags/number_totals.h"
#include "host/tags/private_fields.h"
#include "host/tags/tag_input_stream.h"

namespace {

// RIFF INFO chunk ids and the fields they hold.
struct CInfoField {
    const char *pszChunk;
    const char *pszName;
};
constexpr std::array<CInfoField, 11> kInfoFields = {{
    {"INAM", "TITLE"},
    {"IART", "ARTIST"},
    {"IPRD", "ALBUM"},
    {"IGNR", "GENRE"},
    {"ICRD", "DATE"},
    {"ICMT", "COMMENT"},
    {"IPRT", "TRACKNUMBER"},
    {"ITRK", "TRACKNUMBER"},
    {"IMUS", "COMPOSER"},
    {"ICOP", "COPYRIGHT"},
    {"ISFT", "ENCODING"},
}};

// The prefix of TagLib's names for MP4 freeform items ("----:<mean>:<name>").
constexpr char kFreeformPrefix[] = "----:";

// The true asks for UTF-8; with false the text would come out as Latin-1.
std::string Utf8(const TagLib::String &text) { return text.to8Bit(true); }

void AddNotCarried(CTagSet &tags, const std::string &what)
{
    if (std::find(tags.notCarried.begin(), tags.notCarried.end(), what) == tags.notCarried.end()) {
        tags.notCarried.push_back(what);
    }
}

// A field of the input under the name the tag set uses: the quarnel file
// identifier stays with its file, and an encoder's gapless data describes
// the input's encoding, not the output's.
void AddField(CTagSet &tags, const std::string &name, const TagLib::StringList &values)
{
    if (IsFileIdField(name) || IsChannelMaskField(name)) {
        return;
    }
    if (IsEncodingOnlyField(name)) {
        AddNotCarried(tags, name + " (the input encoder's gapless data)");
        return;
    }
    for (const TagLib::String &value : values) {
        tags.Add(name, Utf8(value));
    }
}

// The names the tag set uses for fields that containers name in two ways.
void UnifyNames(CTagSet &tags)
{
    // Vorbis comments name the comment DESCRIPTION.
    if (!tags.Has("COMMENT") && tags.Has("DESCRIPTION")) {
        tags.fields["COMMENT"] = tags.fields["DESCRIPTION"];
        tags.fields.erase("DESCRIPTION");
    }
    JoinNumberTotals(tags);
}

CTagPicture MakePicture(int nType, const TagLib::String &mime, const TagLib::String &description,
                        const TagLib::ByteVector &data)
{
    CTagPicture picture;
    picture.nType = nType;
    picture.mime = Utf8(mime);
    picture.description = Utf8(description);
    picture.data.assign(data.begin(), data.end());
    return picture;
}

void ReadFlacPictures(const TagLib::List<TagLib::FLAC::Picture *> &pictures, CTagSet &tags)
{
    for (const TagLib::FLAC::Picture *pPicture : pictures) {
        tags.pictures.push_back(
            MakePicture(pPicture->type(), pPicture->mimeType(), pPicture->description(), pPicture->data()));
    }
}

// The APIC frames TagLib could parse: an encrypted frame, or one it cannot
// decompress, stays an unknown frame under the same id.
void ReadId3v2Pictures(TagLib::ID3v2::Tag *pTag, CTagSet &tags)
{
    if (pTag == nullptr) {
        return;
    }
    for (TagLib::ID3v2::Frame *pFrame : pTag->frameList("APIC")) {
        if (auto *pPicture = dynamic_cast<TagLib::ID3v2::AttachedPictureFrame *>(pFrame)) {
            tags.pictures.push_back(
                MakePicture(pPicture->type(), pPicture->mimeType(), pPicture->description(), pPicture->picture()));
        } else {
            AddNotCarried(tags, "an ID3v2 APIC frame TagLib cannot read");
        }
    }
}

const char *CoverArtMime(TagLib::MP4::CoverArt::Format format)
{
    switch (format) {
    case TagLib::MP4::CoverArt::PNG: return "image/png";
    case TagLib::MP4::CoverArt::GIF: return "image/gif";
    case TagLib::MP4::CoverArt::BMP: return "image/bmp";
    case TagLib::MP4::CoverArt::JPEG: return "image/jpeg";
    default: return "application/octet-stream";
    }
}

// covr holds images without types: the first is the cover.
void ReadMp4Pictures(TagLib::MP4::Tag *pTag, CTagSet &tags)
{
    if (!pTag->contains("covr")) {
        return;
    }
    for (const TagLib::MP4::CoverArt &cover : pTag->item("covr").toCoverArtList()) {
        const int nType = tags.pictures.empty() ? TagLib::FLAC::Picture::FrontCover : TagLib::FLAC::Picture::Other;
        tags.pictures.push_back(MakePicture(nType, CoverArtMime(cover.format()), TagLib::String(), cover.data()));
    }
}

// Freeform items ("----:com.apple.iTunes:REPLAYGAIN_TRACK_GAIN") that TagLib
// has no property name for are fields under their own name.
void ReadMp4Freeform(TagLib::MP4::Tag *pTag, const std::string &key, CTagSet &tags)
{
    const size_t nNameStart = key.find(':', sizeof kFreeformPrefix - 1);
    const TagLib::StringList values = pTag->item(TagLib::String(key, TagLib::String::UTF8)).toStringList();
    if (nNameStart == std::string::npos || values.isEmpty()) {
        AddNotCarried(tags, "the MP4 item " + key + " (it holds no text)");
        return;
    }
    std::string name = key.substr(nNameStart + 1);
    std::transform(name.begin(), name.end(), name.begin(),
                   [](char ch) { return ch >= 'a' && ch <= 'z' ? static_cast<char>(ch - 'a' + 'A') : ch; });
    AddField(tags, name, values);
}

void ReadAsfPictures(TagLib::ASF::Tag *pTag, CTagSet &tags)
{
    if (!pTag->contains("WM/Picture")) {
        return;
    }
    for (const TagLib::ASF::Attribute &attribute : pTag->attribute("WM/Picture")) {
        const TagLib::ASF::Picture picture = attribute.toPicture();
        if (picture.isValid()) {
            tags.pictures.push_back(
                MakePicture(picture.type(), picture.mimeType(), picture.description(), picture.picture()));
        }
    }
}

// A WAVE file's RIFF INFO fields, where its ID3v2 chunk has none of the name.
void ReadInfoTag(TagLib::RIFF::Info::Tag *pInfo, CTagSet &tags)
{
    const TagLib::RIFF::Info::FieldListMap fieldMap = pInfo->fieldListMap();
    for (const auto &entry : fieldMap) {
        const TagLib::ByteVector &chunk = entry.first;
        const TagLib::String &text = entry.second;
        const auto known = std::find_if(kInfoFields.begin(), kInfoFields.end(), [&](const CInfoField &field) {
            return chunk == TagLib::ByteVector(field.pszChunk);
        });
        if (known == kInfoFields.end()) {
            AddNotCarried(tags, "the RIFF INFO field " + std::string(chunk.data(), chunk.size()));
        } else if (!tags.Has(known->pszName)) {
            tags.Add(known->pszName, Utf8(text));
        }
    }
}

void ReadFlacSpecifics(TagLib::FLAC::File *pFlac, CInputFile &input, const std::string &name, CTagSet &tags)
{
    ReadFlacPictures(pFlac->pictureList(), tags);
    if (pFlac->hasXiphComment()) {
        ReadFlacPictures(pFlac->xiphComment()->pictureList(), tags);
    }
    if (!tags.Has("CUESHEET")) {
        tags.Add("CUESHEET", ReadFlacCueSheet(input, name));
    }
}

// What the property map leaves out: the pictures, and fields TagLib has no name for.
void ReadContainerSpecifics(TagLib::File *pFile, CInputFile &input, const std::string &name, CTagSet &tags)
{
    if (auto *pFlac = dynamic_cast<TagLib::FLAC::File *>(pFile)) {
        ReadFlacSpecifics(pFlac, input, name, tags);
    } else if (auto *pXiph = dynamic_cast<TagLib::Ogg::XiphComment *>(pFile->tag())) {
        ReadFlacPictures(pXiph->pictureList(), tags);
    } else if (auto *pMpeg = dynamic_cast<TagLib::MPEG::File *>(pFile)) {
        ReadId3v2Pictures(pMpeg->hasID3v2Tag() ? pMpeg->ID3v2Tag() : nullptr, tags);
    } else if (auto *pWav = dynamic_cast<TagLib::RIFF::WAV::File *>(pFile)) {
        ReadId3v2Pictures(pWav->hasID3v2Tag() ? pWav->ID3v2Tag() : nullptr, tags);
        if (pWav->hasInfoTag()) {
            ReadInfoTag(pWav->InfoTag(), tags);
        }
    } else if (auto *pAiff = dynamic_cast<TagLib::RIFF::AIFF::File *>(pFile)) {
        ReadId3v2Pictures(pAiff->hasID3v2Tag() ? pAiff->tag() : nullptr, tags);
    } else if (auto *pMp4 = dynamic_cast<TagLib::MP4::File *>(pFile)) {
        ReadMp4Pictures(pMp4->tag(), tags);
    } else if (auto *pAsf = dynamic_cast<TagLib::ASF::File *>(pFile)) {
        ReadAsfPictures(pAsf->tag(), tags);
    }
}

// What TagLib's unsupported ids are, for the user.
std::string UnsupportedKind(TagLib::File *pFile)
{
    if (dynamic_cast<TagLib::MP4::File *>(pFile) != nullptr) {
        return "the MP4 item ";
    }
    const bool bId3v2 =
        dynamic_cast<TagLib::MPEG::File *>(pFile) != nullptr || dynamic_cast<TagLib::RIFF::File *>(pFile) != nullptr;
    return bId3v2 ? "the ID3v2 frame " : "the tag item ";
}

// The ids TagLib reports as unsupported: read here (pictures, MP4 freeform
// items), or named as carried nowhere.
void ReadUnsupported(TagLib::File *pFile, const TagLib::StringList &unsupported, CTagSet &tags)
{
    auto *pMp4 = dynamic_cast<TagLib::MP4::File *>(pFile);
    for (const TagLib::String &id : unsupported) {
        const std::string key = Utf8(id);
        if (key == "APIC" || key == "covr" || key == "WM/Picture") {
            continue;
        }
        if (pMp4 != nullptr && key.starts_with(kFreeformPrefix)) {
            ReadMp4Freeform(pMp4->tag(), key, tags);
        } else {
            AddNotCarried(tags, UnsupportedKind(pFile) + key);
        }
    }
}

// The fields TagLib names. A WAVE file's are its ID3v2 chunk's: TagLib reads
// RIFF INFO through the fields every tag has, which cut a date to its year
// and a track number to its number; ReadInfoTag reads INFO as it stands.
TagLib::PropertyMap NamedFields(TagLib::File *pFile)
{
    if (auto *pWav = dynamic_cast<TagLib::RIFF::WAV::File *>(pFile)) {
        return pWav->hasID3v2Tag() ? pWav->ID3v2Tag()->properties() : TagLib::PropertyMap();
    }
    return pFile->properties();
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
    const TagLib::PropertyMap map = NamedFields(file.file());
    for (const auto &[key, values] : map) {
        AddField(tags, Utf8(key), values);
    }
    ReadUnsupported(file.file(), map.unsupportedData(), tags);
    ReadContainerSpecifics(file.file(), input, name, tags);
    UnifyNames(tags);
    return true;
}
