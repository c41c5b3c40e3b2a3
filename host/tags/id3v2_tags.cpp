/*
 * Rebuilds an ID3v2 tag from a tag set. The tag is emptied first, then TagLib makes frames from
 * the text fields, and the fields it refuses are reported to the caller by name. Only then can the
 * TXXX descriptions be respelled, because those frames come from the step before. Pictures are
 * added last, as frames of their own.
 */
#include "host/tags/id3v2_tags.h"

#include <taglib/attachedpictureframe.h>
#include <taglib/textidentificationframe.h>

#include <array>
#include <set>

#include "host/tags/taglib_values.h"

namespace {

// The TXXX descriptions under which MusicBrainz Picard and the readers that
// follow it look for these fields (TagLib writes them in upper case).
constexpr std::array<const char *, 12> kTxxxSpellings = {
    "MusicBrainz Album Id",
    "MusicBrainz Artist Id",
    "MusicBrainz Album Artist Id",
    "MusicBrainz Release Group Id",
    "MusicBrainz Release Track Id",
    "MusicBrainz Work Id",
    "MusicBrainz Album Release Country",
    "MusicBrainz Album Status",
    "MusicBrainz Album Type",
    "Acoustid Id",
    "Acoustid Fingerprint",
    "MusicIP PUID",
};

// Both sides are compared in upper case, so "MUSICBRAINZ ALBUM ID" becomes "MusicBrainz Album Id".
// The frames are changed in place; a description not in the list stays as it is.
void UseConventionalSpellings(TagLib::ID3v2::Tag *pTag)
{
    for (TagLib::ID3v2::Frame *pFrame : pTag->frameList("TXXX")) {
        auto *pText = dynamic_cast<TagLib::ID3v2::UserTextIdentificationFrame *>(pFrame);
        for (const char *pszSpelling : kTxxxSpellings) {
            if (pText != nullptr && pText->description().upper() == TagLib::String(pszSpelling).upper()) {
                pText->setDescription(pszSpelling);
            }
        }
    }
}

// ID3v2 allows one APIC frame per description: a repeated one is numbered.
TagLib::String UniqueDescription(const CTagPicture &picture, size_t nPosition, std::set<std::string> &used)
{
    std::string description = picture.description;
    // insert() reports whether the description is new. If the second picture is also called
    // "Cover" it becomes "Cover (2)"; if both have no description, the second gets "(2)".
    if (!used.insert(description).second) {
        description += (description.empty() ? "(" : " (") + std::to_string(nPosition) + ")";
        used.insert(description);
    }
    return TagLibText(description);
}

void AddPictures(TagLib::ID3v2::Tag *pTag, const std::vector<CTagPicture> &pictures)
{
    std::set<std::string> used;
    for (size_t i = 0; i < pictures.size(); ++i) {
        const CTagPicture &picture = pictures[i];
        // addFrame hands the frame to the tag, which deletes it later, so it is not freed here.
        auto *pFrame = new TagLib::ID3v2::AttachedPictureFrame();
        pFrame->setTextEncoding(TagLib::String::UTF8);
        pFrame->setType(static_cast<TagLib::ID3v2::AttachedPictureFrame::Type>(picture.nType));
        pFrame->setMimeType(TagLibText(picture.mime));
        pFrame->setDescription(UniqueDescription(picture, i + 1, used));
        pFrame->setPicture(TagLibBytes(picture.data));
        pTag->addFrame(pFrame);
    }
}

} // namespace

void FillId3v2Tag(TagLib::ID3v2::Tag *pTag, const CTagSet &tags, std::vector<std::string> &leftOut)
{
    // setProperties leaves frames it has no property for, such as pictures, so old ones would
    // remain beside the new. Each removal changes the list, hence the fresh look at its front
    // instead of an iterator.
    while (!pTag->frameList().isEmpty()) {
        pTag->removeFrame(pTag->frameList().front());
    }
    const TagLib::PropertyMap refused = pTag->setProperties(PropertiesOf(tags));
    if (!refused.isEmpty()) {
        // Appended, so entries already in leftOut are kept. A refused field does not stop the rest
        // from being written.
        leftOut.push_back("the fields " + PropertyNames(refused) + " (no ID3v2 frame holds them)");
    }
    UseConventionalSpellings(pTag);
    AddPictures(pTag, tags.pictures);
}
