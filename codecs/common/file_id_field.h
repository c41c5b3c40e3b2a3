// The file identifier as the cores store it: a text field (a Vorbis or Opus
// comment, an MP4 freeform item, a TXXX frame in front of ADTS) holding 40
// upper-case hexadecimal digits; and the serial number of an Ogg stream,
// made from that text, so that the same identifier and audio always give the
// same file (no random serial numbers).
#pragma once

#include <string>

inline constexpr const char *kFileIdField = "QUARNEL_FILE_ID";

// fileIdText: the identifier's text, or empty for a file without one (which then has a fixed serial number).
int OggSerialNumber(const std::string &fileIdText);
