// _wfopen_s: a C stream on a file named in UTF-16. Like the Windows run-time's,
// the file is not shared: reading modes allow other readers, writing modes
// allow no other handle of this layer.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include <qrt/strings.h>

#include "file_open.h"

namespace {

struct StreamMode {
    DWORD dwAccess;
    DWORD dwShareMode;
    DWORD dwCreationDisposition;
    bool append;
    std::string fdopenMode;
};

// Parses "r", "w", "a" with "+", "b", "t", "x" and the run-time's hint letters.
bool ParseMode(std::u16string_view mode, StreamMode &out)
{
    if (mode.empty()) {
        return false;
    }
    bool plus = false;
    bool exclusive = false;
    for (const char16_t c : mode.substr(1)) {
        if (c == u'+') {
            plus = true;
        } else if (c == u'x') {
            exclusive = true;
        } else if (std::u16string_view(u"btcnNSRTD").find(c) == std::u16string_view::npos) {
            return false;
        }
    }
    const char kind = static_cast<char>(mode[0]);
    if (kind == 'r' && !exclusive) {
        out = {GENERIC_READ | (plus ? GENERIC_WRITE : 0u), plus ? 0u : FILE_SHARE_READ, OPEN_EXISTING, false, ""};
    } else if (kind == 'w') {
        out = {GENERIC_WRITE | (plus ? GENERIC_READ : 0u), 0, exclusive ? CREATE_NEW : CREATE_ALWAYS, false, ""};
    } else if (kind == 'a' && !exclusive) {
        out = {GENERIC_WRITE | (plus ? GENERIC_READ : 0u), 0, OPEN_ALWAYS, true, ""};
    } else {
        return false;
    }
    out.fdopenMode = std::string(1, kind) + (plus ? "+" : "");
    return true;
}

} // namespace

extern "C" {

int _wfopen_s(FILE **pFile, const WCHAR *filename, const WCHAR *mode)
{
    if (pFile == nullptr) {
        return EINVAL;
    }
    *pFile = nullptr;
    StreamMode parsed{};
    std::string path;
    if (filename == nullptr || mode == nullptr || !ParseMode(mode, parsed) ||
        QrtFileNameToUtf8(filename, path) != ERROR_SUCCESS) {
        errno = EINVAL;
        return EINVAL;
    }
    const QrtOpenResult opened = QrtOpenFile(path, parsed.dwAccess, parsed.dwShareMode, parsed.dwCreationDisposition);
    if (opened.fd < 0) {
        errno = opened.err;
        return opened.err;
    }
    if (parsed.append && fcntl(opened.fd, F_SETFL, O_APPEND) != 0) {
        const int err = errno;
        close(opened.fd);
        return err;
    }
    FILE *stream = fdopen(opened.fd, parsed.fdopenMode.c_str());
    if (stream == nullptr) {
        const int err = errno;
        close(opened.fd);
        return err;
    }
    *pFile = stream;
    return 0;
}
}
