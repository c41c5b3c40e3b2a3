/*
 * Rewrites a Vorbis comment from a tag set: the encoder's fields are saved, the text properties
 * replaced, the saved fields put back, and the pictures rebuilt last.
 */
#include "host/tags/xiph_tags.h"

#include "host/tags/number_totals.h"
#include "host/tags/private_fields.h"
#include "host/tags/taglib_values.h"

TagLib::FLAC::Picture *MakeFlacPicture(const CTagPicture &picture)
{
    auto *pPicture = new TagLib::FLAC::Picture();
    pPicture->setType(static_cast<TagLib::FLAC::Picture::Type>(picture.nType));
    pPicture->setMimeType(TagLibText(picture.mime));
    pPicture->setDescription(TagLibText(picture.description));
    pPicture->setData(TagLibBytes(picture.data));
    return pPicture;
}

void FillXiphComment(TagLib::Ogg::XiphComment *pComment, const CTagSet &tags, bool bWithPictures,
                     std::vector<std::string> &leftOut)
{
    // The encoder's own fields stay as the encoder wrote them.
    const TagLib::StringList fileId = pComment->fieldListMap()[kFileIdFieldName];
    const TagLib::StringList channelMask = pComment->fieldListMap()[kChannelMaskFieldName];
    // Splitting changes the set in place, so it works on a copy; the caller's tags stay as they
    // are.
    CTagSet vorbis = tags;
    SplitNumberTotals(vorbis);
    const TagLib::PropertyMap refused = pComment->setProperties(PropertiesOf(vorbis));
    if (!refused.isEmpty()) {
        leftOut.push_back("the fields " + PropertyNames(refused) + " (not names a Vorbis comment takes)");
    }
    // setProperties drops fields absent from its map, hence the copies taken before it. Passing
    // false appends, so several stored values all survive.
    for (const TagLib::String &id : fileId) {
        pComment->addField(kFileIdFieldName, id, false);
    }
    for (const TagLib::String &mask : channelMask) {
        pComment->addField(kChannelMaskFieldName, mask, false);
    }
    // Runs even without bWithPictures, which then leaves the comment with no pictures.
    pComment->removeAllPictures();
    for (const CTagPicture &picture : bWithPictures ? tags.pictures : std::vector<CTagPicture>()) {
        // The comment takes ownership, so nothing is deleted here.
        pComment->addPicture(MakeFlacPicture(picture));
    }
}
