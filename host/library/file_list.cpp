/*
 * Reads a whole list into memory, then cuts it into names. Checking for NUL bytes needs the
 * complete content, so no name is handed out before the check has passed. On failure names keeps
 * what it held.
 */
#include "host/library/file_list.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string_view>

namespace {

bool ReadAll(int fd, std::string &content)
{
    char buffer[65536];
    ssize_t cbRead = 0;
    // Zero is the end of the input. A read interrupted by a signal (EINTR) is tried again.
    while ((cbRead = read(fd, buffer, sizeof buffer)) != 0) {
        if (cbRead < 0 && errno != EINTR) {
            return false;
        }
        if (cbRead > 0) {
            content.append(buffer, static_cast<size_t>(cbRead));
        }
    }
    return true;
}

bool IsBlank(std::string_view line) { return line.find_first_not_of(" \t") == std::string_view::npos; }

std::vector<std::string> Split(std::string_view content, bool bNulSeparated)
{
    std::vector<std::string> names;
    const char separator = bNulSeparated ? '\0' : '\n';
    for (size_t nStart = 0; nStart < content.size();) {
        // The last name needs no separator after it: find then gives npos, which min turns into
        // the end of the content.
        const size_t nEnd = std::min(content.find(separator, nStart), content.size());
        std::string_view name = content.substr(nStart, nEnd - nStart);
        if (!bNulSeparated && !name.empty() && name.back() == '\r') {
            name.remove_suffix(1);
        }
        // With NUL separators a name of spaces is kept, since it is a legal file name. By lines,
        // "a\r\n \nb" gives "a" and "b".
        if (bNulSeparated ? !name.empty() : !IsBlank(name)) {
            names.emplace_back(name);
        }
        nStart = nEnd + 1;
    }
    return names;
}

} // namespace

bool ReadFileList(const std::string &path, bool bNulSeparated, std::vector<std::string> &names, std::string &error)
{
    const bool bStandardInput = path == "-";
    const std::string listName =
        bStandardInput ? std::string("the file list on standard input") : "the file list '" + path + "'";
    const int fd = bStandardInput ? STDIN_FILENO : open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        error = "cannot open " + listName + ": " + std::strerror(errno);
        return false;
    }
    std::string content;
    const bool bRead = ReadAll(fd, content);
    // Saved at once, because close may change errno.
    const int nReadError = errno;
    if (!bStandardInput) {
        close(fd);
    }
    if (!bRead) {
        error = "cannot read " + listName + ": " + std::strerror(nReadError);
        return false;
    }
    if (!bNulSeparated && content.find('\0') != std::string::npos) {
        error = listName + " holds NUL bytes: give -0 when the names are separated by NUL bytes";
        return false;
    }
    names = Split(content, bNulSeparated);
    return true;
}
