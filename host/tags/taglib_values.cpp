/*
 * Converts between the tag set's UTF-8 strings and byte vectors and TagLib's own types, and joins
 * property names into readable text.
 */
#include "host/tags/taglib_values.h"

TagLib::String TagLibText(const std::string &utf8) { return TagLib::String(utf8, TagLib::String::UTF8); }

TagLib::ByteVector TagLibBytes(const std::vector<unsigned char> &data)
{
    // ByteVector copies the bytes, so the result does not depend on data's lifetime.
    return TagLib::ByteVector(reinterpret_cast<const char *>(data.data()), static_cast<unsigned int>(data.size()));
}

TagLib::PropertyMap PropertiesOf(const CTagSet &tags)
{
    TagLib::PropertyMap map;
    for (const auto &[name, values] : tags.fields) {
        TagLib::StringList list;
        for (const std::string &value : values) {
            list.append(TagLibText(value));
        }
        map.insert(TagLibText(name), list);
    }
    return map;
}

std::string PropertyNames(const TagLib::PropertyMap &map)
{
    std::string names;
    size_t nDone = 0;
    for (const auto &entry : map) {
        // The separator goes before each name: three names get "", ", " and " and "; two give "A
        // and B".
        names += nDone == 0 ? "" : nDone + 1 == map.size() ? " and " : ", ";
        names += entry.first.to8Bit(true);
        ++nDone;
    }
    return names;
}
