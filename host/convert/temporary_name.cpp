/*
 * Makes the hidden names under which outputs are first written, recognises such names again, and
 * clears out those left by dead processes. TemporaryName and ParseTemporaryName are two halves of
 * one format and must change together: both rely on kMarker, a decimal process id, a dash and
 * kTagDigits hex digits. RemoveStaleTemporaries deletes on the strength of that parse, so a looser
 * parse would widen what gets deleted.
 */
#include "host/convert/temporary_name.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string_view>

#include "host/io/utf8_text.h"

namespace {

constexpr std::string_view kMarker = ".quarnel-";
constexpr size_t kMaxExtensionBytes = 16;
constexpr size_t kTagDigits = 8;

// The longest prefix of text of at most nBytes that does not split a UTF-8 character.
std::string_view Utf8Prefix(std::string_view text, size_t nBytes)
{
    if (text.size() <= nBytes) {
        return text;
    }
    // text[nBytes] is the first byte left out; while it is a continuation byte (10xxxxxx) the cut
    // would fall inside a character, so it moves back.
    while (nBytes > 0 && (static_cast<unsigned char>(text[nBytes]) & 0xC0) == 0x80) {
        --nBytes;
    }
    return text.substr(0, nBytes);
}

// The name with each byte that is not UTF-8 replaced by '_': the converter
// takes its path as UTF-16, which cannot carry such bytes.
std::string Utf8Name(std::string_view name)
{
    std::string safe;
    safe.reserve(name.size());
    for (size_t i = 0; i < name.size();) {
        const size_t n = Utf8SequenceLength(name, i);
        safe += n == 0 ? std::string_view("_") : name.substr(i, n);
        i += n == 0 ? 1 : n;
    }
    return safe;
}

bool AllOf(std::string_view text, int (*pfnIs)(int))
{
    if (text.empty()) {
        return false;
    }
    for (const char ch : text) {
        if (pfnIs(static_cast<unsigned char>(ch)) == 0) {
            return false;
        }
    }
    return true;
}

// Signal 0 only probes. Just ESRCH counts as gone: EPERM means that the process exists under
// another user.
bool ProcessIsGone(pid_t pid) { return pid != getpid() && kill(pid, 0) != 0 && errno == ESRCH; }

} // namespace

std::string TemporaryName(const std::string &outputName, pid_t pid, uint32_t tag)
{
    const std::string safeName = Utf8Name(outputName);
    const std::string_view name = safeName;
    const size_t dot = name.find_last_of('.');
    // A dot in front marks a hidden name, not an extension. The length includes the dot, so
    // ".flac" counts 5; anything over 16 bytes stays in the stem, where it may be cut.
    const bool bKeepExtension = dot != std::string_view::npos && dot != 0 && name.size() - dot <= kMaxExtensionBytes;
    const std::string_view stem = bKeepExtension ? name.substr(0, dot) : name;
    const std::string_view extension = bKeepExtension ? name.substr(dot) : std::string_view();
    char suffix[48];
    std::snprintf(suffix, sizeof suffix, "%.*s%ld-%08x", static_cast<int>(kMarker.size()), kMarker.data(),
                  static_cast<long>(pid), tag);
    // The 1 is the leading dot. For process 1234 and ".flac" this is 1 + 22 + 5 = 28, which leaves
    // the stem 172 of the 200 bytes; the extension's limit keeps the subtraction below from
    // wrapping.
    const size_t nFixed = 1 + std::string_view(suffix).size() + extension.size();
    std::string temporary = ".";
    temporary += Utf8Prefix(stem, kMaxTemporaryNameBytes - nFixed);
    temporary += suffix;
    temporary += extension;
    return temporary;
}

bool ParseTemporaryName(const std::string &name, pid_t *pPid)
{
    // The last marker counts, because the stem may contain the same text.
    const size_t marker = name.rfind(kMarker);
    if (name.empty() || name[0] != '.' || marker == std::string::npos || marker == 0) {
        return false;
    }
    const std::string_view rest = std::string_view(name).substr(marker + kMarker.size());
    const size_t dash = rest.find('-');
    // At most nine digits, so the number fits a 32-bit pid_t and std::stol cannot throw.
    if (dash == std::string_view::npos || dash > 9 || !AllOf(rest.substr(0, dash), isdigit)) {
        return false;
    }
    const std::string_view tag = rest.substr(dash + 1, kTagDigits);
    // The min keeps substr from throwing when the name ends inside the tag.
    const std::string_view extension = rest.substr(std::min(rest.size(), dash + 1 + kTagDigits));
    if (tag.size() != kTagDigits || !AllOf(tag, isxdigit) || (!extension.empty() && extension[0] != '.')) {
        return false;
    }
    *pPid = static_cast<pid_t>(std::stol(std::string(rest.substr(0, dash))));
    return *pPid > 0;
}

void RemoveStaleTemporaries(int dirFd)
{
    // A descriptor of its own, because closedir closes the one given to fdopendir, while dirFd
    // stays the caller's.
    const int listFd = openat(dirFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    DIR *pDir = listFd >= 0 ? fdopendir(listFd) : nullptr;
    if (pDir == nullptr) {
        if (listFd >= 0) {
            close(listFd);
        }
        return;
    }
    while (const dirent *pEntry = readdir(pDir)) {
        pid_t pid = 0;
        struct stat st {};
        if (ParseTemporaryName(pEntry->d_name, &pid) && ProcessIsGone(pid) &&
            fstatat(dirFd, pEntry->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode) &&
            st.st_uid == geteuid()) {
            unlinkat(dirFd, pEntry->d_name, 0);
        }
    }
    closedir(pDir);
}
