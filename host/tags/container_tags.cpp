/*
 * Adds tags to an Ogg file that is already complete. The upper half of the format value selects
 * both whether a file qualifies and which TagLib class opens it. Callers should ask
 * TakesContainerTags first, because OpenFile treats every code but kFormatVexa as Opus.
 */
#include "host/tags/container_tags.h"

#include <taglib/opusfile.h>
#include <taglib/tpropertymap.h>
#include <taglib/vorbisfile.h>

#include <algorithm>
#include <cctype>
#include <memory>

namespace {

constexpr WORD kFormatVexa = 1;

// For example, 0x00040000 gives 4, which IsOpus accepts.
WORD FormatCode(DWORD dwFormatValue) { return static_cast<WORD>(dwFormatValue >> 16); }

bool IsOpus(WORD wFormat) { return wFormat == 4 || wFormat == 6 || wFormat == 9; }

// TagLib's common property name of a --tag key.
std::string PropertyName(const std::string &key)
{
    if (key == "track") {
        return "TRACKNUMBER";
    }
    std::string name = key;
    // The unsigned char parameter matters: std::toupper is undefined for negative values other
    // than EOF.
    std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return std::toupper(c); });
    return name;
}

std::unique_ptr<TagLib::File> OpenFile(const std::string &path, DWORD dwFormatValue)
{
    if (FormatCode(dwFormatValue) == kFormatVexa) {
        return std::make_unique<TagLib::Ogg::Vorbis::File>(path.c_str(), false);
    }
    return std::make_unique<TagLib::Ogg::Opus::File>(path.c_str(), false);
}

} // namespace

bool TakesContainerTags(DWORD dwFormatValue)
{
    const WORD wFormat = FormatCode(dwFormatValue);
    return wFormat == kFormatVexa || IsOpus(wFormat);
}

std::string WriteContainerTags(const std::string &path, DWORD dwFormatValue, const CTagList &tags)
{
    const std::unique_ptr<TagLib::File> pFile = OpenFile(path, dwFormatValue);
    if (!pFile->isValid()) {
        return "the finished file cannot be read back to tag it";
    }
    // setProperties replaces the whole set, so the existing properties are read first and those
    // not named in tags survive. If a key is repeated, its last value wins.
    TagLib::PropertyMap properties = pFile->properties();
    for (const auto &[key, value] : tags) {
        properties.replace(PropertyName(key), TagLib::StringList(TagLib::String(value, TagLib::String::UTF8)));
    }
    pFile->setProperties(properties);
    return pFile->save() ? std::string() : "the tags cannot be saved into the file";
}
