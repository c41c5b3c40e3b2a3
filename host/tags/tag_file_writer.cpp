#include "host/tags/tag_file_writer.h"

#include <taglib/aifffile.h>
#include <taglib/flacfile.h>
#include <taglib/id3v2framefactory.h>
#include <taglib/mp4file.h>
#include <taglib/mpegfile.h>
#include <taglib/opusfile.h>
#include <taglib/vorbisfile.h>
#include <taglib/wavfile.h>

#include <algorithm>
#include <cstring>
#include <memory>

#include "host/tags/id3v2_tags.h"
#include "host/tags/level_fields.h"
#include "host/tags/mp4_tags.h"
#include "host/tags/tag_file_stream.h"
#include "host/tags/tag_keys.h"
#include "host/tags/xiph_tags.h"

namespace {

// A FLAC metadata block's length has 24 bits: a longer block would wrap it and
// leave a file no FLAC reader can read.
constexpr unsigned int kFlacBlockMax = (1u << 24) - 1;

// A RIFF file's sizes have 32 bits; the converter's WAVE writer stops short of them.
constexpr uint64_t kWaveFileMax = 0xFFFFFFD3u;

bool FlacBlocksFit(TagLib::FLAC::File *pFile)
{
    bool bFit = pFile->xiphComment()->render(false).size() <= kFlacBlockMax;
    for (TagLib::FLAC::Picture *pPicture : pFile->pictureList()) {
        bFit = bFit && pPicture->render().size() <= kFlacBlockMax;
    }
    return bFit;
}

// The pictures go into PICTURE blocks, where FLAC readers look for them.
bool TagFlac(TagLib::FLAC::File *pFile, const CTagSet &tags, std::string &error, std::vector<std::string> &leftOut)
{
    FillXiphComment(pFile->xiphComment(true), tags, false, leftOut);
    pFile->removePictures();
    for (const CTagPicture &picture : tags.pictures) {
        pFile->addPicture(MakeFlacPicture(picture));
    }
    if (!FlacBlocksFit(pFile)) {
        error = "the tags do not fit a FLAC metadata block (16 MiB at most); leave the longest out with --tag KEY=";
        return false;
    }
    return true;
}

TagLib::ID3v2::Version Id3v2Version(const CTagWriteOptions &options)
{
    return options.nId3v2Version == 3 ? TagLib::ID3v2::v3 : TagLib::ID3v2::v4;
}

// The RIFF INFO chunk of a field, as the converter's tag step writes it; null for none.
const char *WaveInfoId(const std::string &name)
{
    const auto fields = ContractFields();
    const auto it = std::find_if(fields.begin(), fields.end(), [&](const CContractField &field) {
        return field.pszWaveInfo != nullptr && name == field.pszName;
    });
    return it != fields.end() ? it->pszWaveInfo : nullptr;
}

// A file the converter's tag step did not tag (libsndfile's WAVE writer made
// it) gets the RIFF INFO list the step writes: the first value of each field it takes.
void FillWaveInfo(TagLib::RIFF::Info::Tag *pInfo, const CTagSet &tags)
{
    for (const auto &[name, values] : tags.fields) {
        if (const char *pszId = WaveInfoId(name)) {
            pInfo->setFieldText(pszId, TagLib::String(values.front(), TagLib::String::UTF8));
        }
    }
}

// Whether the tags hold more than the RIFF INFO list of the converter's tag
// step: a field it has no chunk for, a second value, a picture.
bool ExceedsWaveInfo(const CTagSet &tags)
{
    const auto inInfo = [](const std::string &name) { return WaveInfoId(name) != nullptr; };
    return !tags.pictures.empty() || std::any_of(tags.fields.begin(), tags.fields.end(), [&](const auto &field) {
        return field.second.size() > 1 || !inInfo(field.first);
    });
}

bool TagWave(TagLib::RIFF::WAV::File *pFile, const CTagSet &tags, const CTagWriteOptions &options, std::string &error,
             std::vector<std::string> &leftOut)
{
    const bool bInfo = options.bWaveInfo && std::any_of(tags.fields.begin(), tags.fields.end(), [](const auto &field) {
                           return WaveInfoId(field.first) != nullptr;
                       });
    const bool bId3v2 = ExceedsWaveInfo(tags);
    if (!bInfo && !bId3v2) {
        return true;
    }
    // Readers take an empty data chunk for one of unknown length, which runs to the end of the file.
    if (pFile->audioProperties() == nullptr || pFile->audioProperties()->sampleFrames() == 0) {
        leftOut.push_back(bInfo ? "every field and picture (the data chunk of a WAVE file without audio must stay "
                                  "last, and this one's header has no RIFF INFO list)"
                                : "the tags RIFF INFO does not hold (the data chunk of a WAVE file without audio "
                                  "must stay last)");
        return true;
    }
    if (bInfo) {
        FillWaveInfo(pFile->InfoTag(), tags);
    }
    if (!bId3v2) {
        return pFile->save(TagLib::RIFF::WAV::File::Info, TagLib::File::StripNone);
    }
    FillId3v2Tag(pFile->ID3v2Tag(), tags, leftOut);
    const uint64_t cbChunk = 8 + uint64_t{pFile->ID3v2Tag()->render(Id3v2Version(options)).size()};
    if (static_cast<uint64_t>(pFile->length()) + cbChunk > kWaveFileMax) {
        error = "the ID3v2 chunk with the tags would take the WAVE file past its 4 GiB; leave tags out with --tag "
                "KEY= or convert to FLAC";
        return false;
    }
    const auto eTags = bInfo ? TagLib::RIFF::WAV::File::AllTags : TagLib::RIFF::WAV::File::ID3v2;
    return pFile->save(eTags, TagLib::File::StripNone, Id3v2Version(options));
}

// The whole ID3v2 tag, in place of the one the converter's tag step wrote.
bool TagMpeg(TagLib::MPEG::File *pFile, const CTagSet &tags, const CTagWriteOptions &options,
             std::vector<std::string> &leftOut)
{
    FillId3v2Tag(pFile->ID3v2Tag(true), tags, leftOut);
    return pFile->save(TagLib::MPEG::File::ID3v2, TagLib::File::StripNone, Id3v2Version(options),
                       TagLib::File::DoNotDuplicate);
}

// Writes the tags into the file object; false, with error set when the
// container refused them, or when saving failed.
bool TagContainer(TagLib::File *pFile, const CTagSet &tags, const CTagWriteOptions &options, std::string &error,
                  std::vector<std::string> &leftOut)
{
    if (auto *pFlac = dynamic_cast<TagLib::FLAC::File *>(pFile)) {
        return TagFlac(pFlac, tags, error, leftOut) && pFile->save();
    }
    if (auto *pWave = dynamic_cast<TagLib::RIFF::WAV::File *>(pFile)) {
        return TagWave(pWave, tags, options, error, leftOut);
    }
    if (auto *pMpeg = dynamic_cast<TagLib::MPEG::File *>(pFile)) {
        return TagMpeg(pMpeg, tags, options, leftOut);
    }
    if (auto *pAiff = dynamic_cast<TagLib::RIFF::AIFF::File *>(pFile)) {
        FillId3v2Tag(pAiff->tag(), tags, leftOut);
        return pAiff->save(Id3v2Version(options));
    }
    if (auto *pVorbis = dynamic_cast<TagLib::Ogg::Vorbis::File *>(pFile)) {
        FillXiphComment(pVorbis->tag(), tags, true, leftOut);
    } else if (auto *pOpus = dynamic_cast<TagLib::Ogg::Opus::File *>(pFile)) {
        FillXiphComment(pOpus->tag(), tags, true, leftOut);
    } else if (auto *pMp4 = dynamic_cast<TagLib::MP4::File *>(pFile)) {
        FillMp4Tag(pMp4->tag(), tags, leftOut);
    }
    return pFile->save();
}

// The tags with the loudness fields the container takes: R128 gains in Opus,
// ReplayGain in the others.
CTagSet WithLevelFieldsOf(const TagLib::File *pFile, const CTagSet &tags, std::vector<std::string> &leftOut)
{
    CTagSet fitted = tags;
    if (dynamic_cast<const TagLib::Ogg::Opus::File *>(pFile) != nullptr) {
        LevelFieldsForOpus(fitted, leftOut);
    } else {
        LevelFieldsForReplayGain(fitted);
    }
    return fitted;
}

// Our FLAC writer puts nothing before the stream marker.
bool IsFlac(TagLib::IOStream *pStream)
{
    pStream->seek(0);
    // A file of under four bytes, or a failed read, gives a shorter block, which does not equal
    // the marker.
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
    if (TagLib::RIFF::WAV::File::isSupported(pStream)) {
        return std::make_unique<TagLib::RIFF::WAV::File>(pStream, true);
    }
    if (TagLib::RIFF::AIFF::File::isSupported(pStream)) {
        return std::make_unique<TagLib::RIFF::AIFF::File>(pStream, false);
    }
    if (TagLib::MPEG::File::isSupported(pStream)) {
        return std::make_unique<TagLib::MPEG::File>(pStream, TagLib::ID3v2::FrameFactory::instance(), false);
    }
    return nullptr;
}

// TagLib edits the file in place through the stream; the first failed read or
// write, a failed save or a failed close fails the whole write.
ETagWrite SaveTags(CTagFileStream &stream, const CTagSet &tags, const CTagWriteOptions &options, std::string &error,
                   std::vector<std::string> &leftOut)
{
    std::unique_ptr<TagLib::File> pFile = OpenTaggable(&stream);
    if (pFile == nullptr && stream.FailureErrno() == 0) {
        return ETagWrite::NotThisContainer;
    }
    const bool bValid = pFile != nullptr && pFile->isValid();
    std::string refused;
    const bool bSaved =
        bValid && TagContainer(pFile.get(), WithLevelFieldsOf(pFile.get(), tags, leftOut), options, refused, leftOut);
    pFile.reset();
    const bool bClosed = stream.Finish();
    if (bClosed && bSaved) {
        return ETagWrite::Written;
    }
    error = !bClosed           ? std::strerror(stream.FailureErrno())
            : !bValid          ? "the written file cannot be read back to add the tags"
            : !refused.empty() ? refused
                               : "TagLib could not save the tags";
    return ETagWrite::Failed;
}

} // namespace

ETagWrite WriteFileTags(const std::string &path, const CTagSet &tags, const CTagWriteOptions &options,
                        std::string &error, std::vector<std::string> &leftOut)
{
    CTagFileStream stream(path);
    if (!stream.isOpen()) {
        error = std::string("cannot open it again: ") + std::strerror(stream.FailureErrno());
        return ETagWrite::Failed;
    }
    return SaveTags(stream, tags, options, error, leftOut);
}
