// Takes the file identifier out of a finished .m4a or ADTS file. The MPEG-4
// writer always stores one (it makes one of its own for none); with
// --no-tags and no --file-id the output is to hold no tag of quarnel's.
#pragma once

#include <string>

// An .m4a file loses its ----:com.quarnel:QUARNEL_FILE_ID item; an ADTS file
// the ID3v2 tag in front that holds the identifier (beside the muxer's
// encoder name, TSSE). Any other file is left as it is. False, with error
// set, when the file could not be read or written.
bool RemoveStoredFileId(const std::string &path, std::string &error);
