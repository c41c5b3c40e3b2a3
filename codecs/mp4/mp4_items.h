// Freeform ("----") items of a finished .m4a file's iTunes-style metadata:
// the file identifier (mean "com.quarnel") and iTunSMPB (mean
// "com.apple.iTunes", the gapless information many players read). Tag
// editors keep such items when they rewrite the tags.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "codecs/common/encoded_output.h"

// Item keys as TagLib names them: "----:<mean>:<name>".
inline constexpr const char *kMp4FileIdItem = "----:com.quarnel:QUARNEL_FILE_ID";
inline constexpr const char *kMp4GaplessItem = "----:com.apple.iTunes:iTunSMPB";

// iTunSMPB's text: " 00000000 PPPPPPPP QQQQQQQQ LLLLLLLLLLLLLLLL" and eight
// zero fields: priming, padding and length in frames, upper-case hexadecimal.
std::string GaplessItemText(uint32_t nPriming, uint32_t nPadding, uint64_t nLength);

// Adds the items (key, text) to the closed .m4a file in output, then checks
// that the file's top-level boxes end where the file does and reads every
// item back: TagLib's save does not report a failed write. False when a step fails.
bool StoreMp4Items(CEncodedOutput &output, const std::vector<std::pair<std::string, std::string>> &items);
