// The tag set's values as TagLib takes them.
#pragma once

#include <taglib/tpropertymap.h>

#include <string>
#include <vector>

#include "host/tags/tag_set.h"

TagLib::String TagLibText(const std::string &utf8);
TagLib::ByteVector TagLibBytes(const std::vector<unsigned char> &data);
// Every field with all its values.
TagLib::PropertyMap PropertiesOf(const CTagSet &tags);
// The names of the properties of a map, for the user: "A, B and C".
std::string PropertyNames(const TagLib::PropertyMap &map);
