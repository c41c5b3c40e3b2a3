/*
 * Writes a tag set into an MP4 tag in two passes. The text fields go through TagLib's property
 * map, and whatever it hands back as unsupported is stored as freeform items. The pictures then
 * replace the covr item as one list.
 */
#include "host/tags/mp4_tags.h"

#include <algorithm>
#include <optional>

#include "host/tags/taglib_values.h"

namespace {

constexpr char kFreeformMean[] = "----:com.apple.iTunes:";
constexpr int kFrontCover = 3;

// An empty result makes SetCovers skip the picture and report its MIME type.
std::optional<TagLib::MP4::CoverArt::Format> CoverArtFormat(const std::string &mime)
{
    if (mime == "image/jpeg" || mime == "image/jpg") {
        return TagLib::MP4::CoverArt::JPEG;
    }
    if (mime == "image/png") {
        return TagLib::MP4::CoverArt::PNG;
    }
    if (mime == "image/gif") {
        return TagLib::MP4::CoverArt::GIF;
    }
    if (mime == "image/bmp") {
        return TagLib::MP4::CoverArt::BMP;
    }
    return std::nullopt;
}

// Whether a picture says more than covr keeps of it: covr's first image is
// the cover, the others are just images.
bool LosesTypeOrDescription(const CTagPicture &picture, bool bFirst)
{
    // The first image is expected to be type 3 and later ones type 0; any other type would be
    // lost, as would any description.
    return !picture.description.empty() || (bFirst ? picture.nType != kFrontCover : picture.nType != 0);
}

// The front covers first, then the other pictures in their order.
void SetCovers(TagLib::MP4::Tag *pTag, std::vector<CTagPicture> pictures, std::vector<std::string> &leftOut)
{
    // The list is a copy, so reordering leaves the caller's tag set alone.
    std::stable_partition(pictures.begin(), pictures.end(),
                          [](const CTagPicture &picture) { return picture.nType == kFrontCover; });
    TagLib::MP4::CoverArtList covers;
    bool bLosesDetail = false;
    for (const CTagPicture &picture : pictures) {
        const std::optional<TagLib::MP4::CoverArt::Format> format = CoverArtFormat(picture.mime);
        if (!format) {
            leftOut.push_back("a " + picture.mime + " picture (covr holds JPEG, PNG, GIF and BMP images)");
            continue;
        }
        // Asked before the append, so an empty list marks the first image actually kept: a PNG
        // after a refused picture is judged as the cover.
        bLosesDetail = bLosesDetail || LosesTypeOrDescription(picture, covers.isEmpty());
        covers.append(TagLib::MP4::CoverArt(*format, TagLibBytes(picture.data)));
    }
    if (bLosesDetail) {
        leftOut.push_back("the picture types and descriptions (covr has none)");
    }
    // Removed even when no picture is kept, so that an old cover does not survive.
    pTag->removeItem("covr");
    if (!covers.isEmpty()) {
        pTag->setItem("covr", covers);
    }
}

} // namespace

void FillMp4Tag(TagLib::MP4::Tag *pTag, const CTagSet &tags, std::vector<std::string> &leftOut)
{
    const TagLib::PropertyMap freeform = pTag->setProperties(PropertiesOf(tags));
    for (const auto &[name, values] : freeform) {
        pTag->setItem(kFreeformMean + name, TagLib::MP4::Item(values));
    }
    SetCovers(pTag, tags.pictures, leftOut);
}
