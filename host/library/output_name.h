// The rules every output name made from tags follows, whatever the template:
// at most 255 bytes (the longest name Linux file systems take), cut on a UTF-8
// character boundary with the extension kept; no leading dots, so that no value
// makes a hidden file or the names "." and ".." (which would climb out of the
// output folder); never empty ("_"); portable (portable_name.h) when asked.
#pragma once

#include <string>
#include <string_view>

constexpr size_t kMaxNameBytes = 255;

// The second to fourth bytes of a UTF-8 character.
inline bool IsUtf8ContinuationByte(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// The longest start of text of at most nMaxBytes that ends on a character boundary.
std::string_view CutAtCharacter(std::string_view text, size_t nMaxBytes);

// One finished file or folder name: name (without '/') followed by extension
// (".flac", or empty for a folder).
std::string FinishOutputName(std::string_view name, std::string_view extension, bool bPortable);
