// The names TagLib's property maps give the --tag keys.
#pragma once

#include <span>

struct CTagFieldName {
    const char *pszKey;         // the --tag key
    const char *pszPropertyKey; // TagLib's property name
    const char *pszTotalKey;    // for track and disc: the separate total field of Vorbis comments
    const char *pszReadAlso;    // another name read when the first is missing (Vorbis DESCRIPTION)
};

std::span<const CTagFieldName> TagFieldNames();
