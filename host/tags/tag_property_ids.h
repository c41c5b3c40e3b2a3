// Property ids of the metadata the host hands to the converter as its property source.
#pragma once

#include <quarnel/components.h>

#include <optional>
#include <string>


// The id of a --tag key (title, artist, album, genre, date, comment, track).
std::optional<DWORD> TagPropertyId(const std::string &key);
