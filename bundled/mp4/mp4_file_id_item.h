// The file identifier of a finished .m4a file as a freeform ("----") item of
// its iTunes-style metadata: tag editors keep such items when they rewrite
// the tags, so the identifier survives a later tagging of the file.
#pragma once

#include <qrt/wintypes.h>

#include <string>

// The item's key as TagLib names it: "----:<mean>:<name>".
inline constexpr const char *kMp4FileIdItem = "----:com.quarnel:QUARNEL_FILE_ID";

// Adds the item to the closed file at path (UTF-8), then checks that the
// file's top-level boxes end where the file does and reads the item back:
// TagLib's save does not report a failed write. E_FAIL when any step fails.
HRESULT StoreMp4FileId(const std::string &path, const std::string &fileIdText);
