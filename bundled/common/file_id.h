// The 20-byte file identifier: generated from the system's cryptographic
// random source, and turned into the text the encoder cores store
// (codecs/common/file_id_field.h). An identifier of 20 zero bytes is none:
// its text is empty, and the file stores no identifier.
#pragma once

#include <qrt/wintypes.h>
#include <quarnel/components.h>

#include <string>

// Fills the 20 bytes; fails only when the random source does.
HRESULT GenerateFileId(BYTE *pbFileId);
// 40 upper-case hexadecimal digits; empty for the identifier of zeros.
std::string FileIdText(const BYTE *pbFileId);
