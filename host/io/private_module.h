// quarnel's own modules: code that needs FFmpeg's libraries (the FFmpeg-based
// reader, the MP4 encoder) lives in modules of its own, loaded on first use,
// so that a run that needs neither does not map those libraries at all (they
// bring some hundred more into the process and cost every run their loading).
#pragma once

#include <string>

struct CPrivateModuleEntry {
    void *pEntry = nullptr; // null when it could not be had
    std::string error;      // then why
};

// The entry point pszSymbol of the module file pszFile, installed in
// lib/quarnel/host beside the executable (or the build tree's, for the build
// tree's executable), loaded and kept for the life of the process; pszWhat
// names the module in the error ("the decoder module"). Callers keep the
// result in a function-local static, so that the module is loaded once.
CPrivateModuleEntry LoadPrivateModuleEntry(const char *pszFile, const char *pszSymbol, const char *pszWhat);
