#include "host/tags/tag_file_writer.h"

#include <taglib/flacfile.h>
#include <taglib/flacpicture.h>
#include <taglib/id3v2framefactory.h>
#include <taglib/mp4file.h>
#include <taglib/opusfile.h>
#include <taglib/tpropertymap.h>
#include <taglib/vorbisfile.h>
#include <taglib/xiphcomment.h>

#include <cstring>
#include <memory>

#include "host/tags/tag_field_names.h"
#include "host/tags/tag_file_stream.h"

namespace {

TagLib::String Text(const std::string &utf8) { return TagLib::String(utf8, TagLib::String::UTF8); }

// Vorbis comments keep number and total apart: TRACKNUMBER=3, TRACKTOTAL=12.
TagLib::PropertyMap PropertiesOf(const CTagSet &tags, bool bSplitTotals)
{
    TagLib::PropertyMap map;
    for (const CTagFieldName &field : TagFieldNames()) {
        const auto found = tags.texts.find(field.pszKey);
        if (found == tags.texts.end()) {
            continue;
        }
        const std::string &value = found->second;
        const size_t slash = value.find('/');
        if (bSplitTotals && field.pszTotalKey != nullptr && slash != std::string::npos) {
            map.insert(field.pszPropertyKey, Text(value.substr(0, slash)));
            map.insert(field.pszTotalKey, Text(value.substr(slash + 1)));
        } else {
            map.insert(field.pszPropertyKey, Text(value));
        }
    }
    return map;
}

TagLib::ByteVector Bytes(const std::vector<unsigned char> &data)
{
    return TagLib::ByteVector(reinterpret_cast<const char *>(data.data()), static_cast<unsigned int>(data.size()));
}

// A new front-cover picture; the caller hands it to the tag, which owns it.
TagLib::FLAC::Picture *MakeFlacPicture(const CTagPicture &picture)
{
    auto *pPicture = new TagLib::FLAC::Picture();
    pPicture->setType(TagLib::FLAC::Picture::FrontCover);
    pPicture->setMimeType(Text(picture.mime));
    pPicture->setData(Bytes(picture.data));
    return pPicture;
}

TagLib::MP4::CoverArt::Format CoverArtFormat(const std::string &mime)
{
    if (mime == "image/png") {
        return TagLib::MP4::CoverArt::PNG;
    }
    if (mime == "image/gif") {
        return TagLib::MP4::CoverArt::GIF;
    }
    if (mime == "image/bmp") {
        return TagLib::MP4::CoverArt::BMP;
    }
    return TagLib::MP4::CoverArt::JPEG;
}

void TagXiphComment(TagLib::Ogg::XiphComment *pComment, const CTagSet &tags)
{
    pComment->setProperties(PropertiesOf(tags, true));
    pComment->removeAllPictures();
    if (tags.picture) {
        pComment->addPicture(MakeFlacPicture(*tags.picture));
    }
}

// A FLAC metadata block's length has 24 bits: a longer block would wrap it and
// leave a file no FLAC reader can read.
constexpr unsigned int kFlacBlockMax = (1u << 24) - 1;

bool FlacBlocksFit(TagLib::FLAC::File *pFile)
{
    bool bFit = pFile->xiphComment()->render(false).size() <= kFlacBlockMax;
    for (TagLib::FLAC::Picture *pPicture : pFile->pictureList()) {
        bFit = bFit && pPicture->render().size() <= kFlacBlockMax;
    }
    return bFit;
}

bool TagFlac(TagLib::FLAC::File *pFile, const CTagSet &tags, std::string &error)
{
    TagXiphComment(pFile->xiphComment(true), tags);
    pFile->removePictures();
    if (tags.picture) {
        // The PICTURE block, where FLAC readers look for the cover.
        pFile->xiphComment()->removeAllPictures();
        pFile->addPicture(MakeFlacPicture(*tags.picture));
    }
    if (!FlacBlocksFit(pFile)) {
        error = "the tags do not fit a FLAC metadata block (16 MiB at most); leave the longest out with --tag KEY=";
        return false;
    }
    return true;
}

void TagMp4(TagLib::MP4::File *pFile, const CTagSet &tags)
{
    TagLib::MP4::Tag *pTag = pFile->tag();
    pTag->setProperties(PropertiesOf(tags, false));
    if (tags.picture) {
        TagLib::MP4::CoverArtList covers;
        covers.append(TagLib::MP4::CoverArt(CoverArtFormat(tags.picture->mime), Bytes(tags.picture->data)));
        pTag->setItem("covr", covers);
    }
}

// False, with error set, when the tags cannot be written into this container.
bool TagContainer(TagLib::File *pFile, const CTagSet &tags, std::string &error)
{
    if (auto *pFlac = dynamic_cast<TagLib::FLAC::File *>(pFile)) {
        return TagFlac(pFlac, tags, error);
    }
    if (auto *pVorbis = dynamic_cast<TagLib::Ogg::Vorbis::File *>(pFile)) {
        TagXiphComment(pVorbis->tag(), tags);
    } else if (auto *pOpus = dynamic_cast<TagLib::Ogg::Opus::File *>(pFile)) {
        TagXiphComment(pOpus->tag(), tags);
    } else if (auto *pMp4 = dynamic_cast<TagLib::MP4::File *>(pFile)) {
        TagMp4(pMp4, tags);
    }
    return true;
}

// Our FLAC writer puts nothing before the stream marker.
bool IsFlac(TagLib::IOStream *pStream)
{
    pStream->seek(0);
    const bool bFlac = pStream->readBlock(4) == "fLaC";
    pStream->seek(0);
    return bFlac;
}

// The file in one of the containers the host tags; null for any other.
std::unique_ptr<TagLib::File> OpenTaggable(TagLib::IOStream *pStream)
{
    if (TagLib::MP4::File::isSupported(pStream)) {
        return std::make_unique<TagLib::MP4::File>(pStream, false);
    }
    if (TagLib::Ogg::Vorbis::File::isSupported(pStream)) {
        return std::make_unique<TagLib::Ogg::Vorbis::File>(pStream, false);
    }
    if (TagLib::Ogg::Opus::File::isSupported(pStream)) {
        return std::make_unique<TagLib::Ogg::Opus::File>(pStream, false);
    }
    if (IsFlac(pStream)) {
        return std::make_unique<TagLib::FLAC::File>(pStream, TagLib::ID3v2::FrameFactory::instance(), false);
    }
    return nullptr;
}

// TagLib edits the file in place through the stream; the first failed read or
// write, a failed save or a failed close fails the whole write.
ETagWrite SaveTags(CTagFileStream &stream, const CTagSet &tags, std::string &error)
{
    std::unique_ptr<TagLib::File> pFile = OpenTaggable(&stream);
    if (pFile == nullptr && stream.FailureErrno() == 0) {
        return ETagWrite::NotThisContainer;
    }
    const bool bValid = pFile != nullptr && pFile->isValid();
    std::string refused;
    const bool bTagged = bValid && TagContainer(pFile.get(), tags, refused);
    const bool bSaved = bTagged && pFile->save();
    pFile.reset();
    const bool bClosed = stream.Finish();
    if (bClosed && bSaved) {
        return ETagWrite::Written;
    }
    error = !bClosed    ? std::strerror(stream.FailureErrno())
            : !bValid   ? "the written file cannot be read back to add the tags"
            : !bTagged  ? refused
                        : "TagLib could not save the tags";
    return ETagWrite::Failed;
}

} // namespace

ETagWrite WriteFileTags(const std::string &path, const CTagSet &tags, std::string &error)
{
    CTagFileStream stream(path);
    if (!stream.isOpen()) {
        error = std::string("cannot open it again: ") + std::strerror(stream.FailureErrno());
        return ETagWrite::Failed;
    }
    return SaveTags(stream, tags, error);
}
