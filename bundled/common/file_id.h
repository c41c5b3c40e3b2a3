// The 20-byte file identifier: generated from the system's cryptographic
// random source, and written as the text a reader sees in the file. An
// identifier of 20 zero bytes is none: its text is empty, and the file
// stores no identifier.
#pragma once

#include <qrt/wintypes.h>
#include <quarnel/components.h>

#include <string>

// The text field under which the identifier is stored.
inline constexpr const char *kFileIdField = "QUARNEL_FILE_ID";

// Fills the 20 bytes; fails only when the random source does.
HRESULT GenerateFileId(BYTE *pbFileId);
// 40 upper-case hexadecimal digits; empty for the identifier of zeros.
std::string FileIdText(const BYTE *pbFileId);
// The serial number of the file's Ogg stream, made from the identifier's text:
// the same identifier always gives the same file.
int OggSerialNumber(const std::string &fileIdText);
