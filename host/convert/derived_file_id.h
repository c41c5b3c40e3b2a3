// The file identifier quarnel gives a conversion for which --file-id gave none
// but whose writer always stores one: derived from what makes the output what
// it is, so that the same conversion of the same input gives the same file.
#pragma once

#include <qrt/wintypes.h>

#include <array>
#include <optional>
#include <string>

using CFileId = std::array<BYTE, 20>;

// A 20-byte XXH3 digest of the settings text and of everything fd reads up to its
// end (the settings alone when fd is -1); empty when reading fails (errno says
// why). fd stays open.
std::optional<CFileId> DeriveFileId(const std::string &settings, int fd);
