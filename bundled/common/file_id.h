// The 20-byte file identifier: generated from the system's cryptographic
// random source, and written as the text a reader sees in the file.
#pragma once

#include <qrt/wintypes.h>
#include <quarnel/components.h>

#include <string>

// The text field under which the identifier is stored.
inline constexpr const char *kFileIdField = "QUARNEL_FILE_ID";

// Fills the 20 bytes; fails only when the random source does.
HRESULT GenerateFileId(BYTE *pbFileId);
// 40 upper-case hexadecimal digits.
std::string FileIdText(const BYTE *pbFileId);
