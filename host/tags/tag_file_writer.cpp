#include "host/tags/tag_file_writer.h"

#include <fcntl.h>
#include <unistd.h>

#include <taglib/fileref.h>
#include <taglib/tbytevectorstream.h>
#include <taglib/flacfile.h>
#include <taglib/flacpicture.h>
#include <taglib/mp4file.h>
#include <taglib/opusfile.h>
#include <taglib/tpropertymap.h>
#include <taglib/vorbisfile.h>
#include <taglib/xiphcomment.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>

#include "host/tags/tag_field_names.h"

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

void TagFlac(TagLib::FLAC::File *pFile, const CTagSet &tags)
{
    TagXiphComment(pFile->xiphComment(true), tags);
    pFile->removePictures();
    if (tags.picture) {
        // The PICTURE block, where FLAC readers look for the cover.
        pFile->xiphComment()->removeAllPictures();
        pFile->addPicture(MakeFlacPicture(*tags.picture));
    }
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

// Fills the file's tag; false for a container the host does not tag.
bool TagContainer(TagLib::File *pFile, const CTagSet &tags)
{
    if (auto *pFlac = dynamic_cast<TagLib::FLAC::File *>(pFile)) {
        TagFlac(pFlac, tags);
    } else if (auto *pVorbis = dynamic_cast<TagLib::Ogg::Vorbis::File *>(pFile)) {
        TagXiphComment(pVorbis->tag(), tags);
    } else if (auto *pOpus = dynamic_cast<TagLib::Ogg::Opus::File *>(pFile)) {
        TagXiphComment(pOpus->tag(), tags);
    } else if (auto *pMp4 = dynamic_cast<TagLib::MP4::File *>(pFile)) {
        TagMp4(pMp4, tags);
    } else {
        return false;
    }
    return true;
}

bool ReadWholeFile(const std::string &path, TagLib::ByteVector &data, std::string &error)
{
    std::ifstream in(path, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (!in.good() && !in.eof()) {
        error = "cannot read the written file back";
        return false;
    }
    data = TagLib::ByteVector(bytes.data(), static_cast<unsigned int>(bytes.size()));
    return true;
}

// Writes what changed from the first differing byte on, and the new length;
// audio that TagLib left in place is not written again.
bool WriteChanges(const std::string &path, const TagLib::ByteVector &before, const TagLib::ByteVector &after,
                  std::string &error)
{
    size_t first = 0;
    const size_t nCommon = std::min(before.size(), after.size());
    while (first < nCommon && before[static_cast<unsigned int>(first)] == after[static_cast<unsigned int>(first)]) {
        ++first;
    }
    const int fd = open(path.c_str(), O_WRONLY | O_CLOEXEC);
    bool bOk = fd >= 0;
    for (size_t offset = first; bOk && offset < after.size();) {
        const ssize_t cbDone = pwrite(fd, after.data() + offset, after.size() - offset, static_cast<off_t>(offset));
        bOk = cbDone > 0 || (cbDone < 0 && errno == EINTR);
        offset += cbDone > 0 ? static_cast<size_t>(cbDone) : 0;
    }
    bOk = bOk && ftruncate(fd, static_cast<off_t>(after.size())) == 0;
    if (!bOk) {
        error = std::strerror(errno);
    }
    if (fd >= 0 && close(fd) != 0 && bOk) {
        error = std::strerror(errno);
        bOk = false;
    }
    return bOk;
}

} // namespace

// TagLib edits a copy in memory, which is then written back with every write
// checked: TagLib's own file writes do not report a full disk or a size limit.
ETagWrite WriteFileTags(const std::string &path, const CTagSet &tags, std::string &error)
{
    TagLib::ByteVector original;
    if (!ReadWholeFile(path, original, error)) {
        return ETagWrite::Failed;
    }
    TagLib::ByteVectorStream stream(original);
    TagLib::FileRef file(&stream, false);
    if (file.isNull() || file.file() == nullptr) {
        return ETagWrite::NotThisContainer;
    }
    if (!file.file()->isValid()) {
        error = "the written file cannot be read back to add the tags";
        return ETagWrite::Failed;
    }
    if (!TagContainer(file.file(), tags)) {
        return ETagWrite::NotThisContainer;
    }
    if (!file.file()->save()) {
        error = "TagLib could not save the tags";
        return ETagWrite::Failed;
    }
    return WriteChanges(path, original, *stream.data(), error) ? ETagWrite::Written : ETagWrite::Failed;
}
