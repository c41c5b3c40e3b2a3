/*
 * Rewrites names so that Windows and FAT file systems accept them, and tells whether a folder lies
 * on such a file system. PortableName works on one name and does not touch '/', so PortablePath
 * splits a path first and joins the results again.
 */
#include "host/library/portable_name.h"

#include <sys/vfs.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <filesystem>

#include "host/library/path_names.h"

namespace {

constexpr long kMsdosSuperMagic = 0x4d44;
constexpr long kExfatSuperMagic = 0x2011BAB0;

bool IsRefused(char c)
{
    const auto byte = static_cast<unsigned char>(c);
    return byte < 0x20 || byte == 0x7f || std::string_view("\\:*?\"<>|").find(c) != std::string_view::npos;
}

bool EqualsIgnoringCase(std::string_view a, std::string_view b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::toupper(static_cast<unsigned char>(x)) == std::toupper(static_cast<unsigned char>(y));
           });
}

// CON, PRN, AUX, NUL, COM1-9 and LPT1-9: Windows opens the device whatever the extension.
bool IsReservedDeviceName(std::string_view base)
{
    constexpr std::array<std::string_view, 4> kNames = {"CON", "PRN", "AUX", "NUL"};
    if (std::any_of(kNames.begin(), kNames.end(),
                    [&](std::string_view name) { return EqualsIgnoringCase(base, name); })) {
        return true;
    }
    return base.size() == 4 &&
           (EqualsIgnoringCase(base.substr(0, 3), "COM") || EqualsIgnoringCase(base.substr(0, 3), "LPT")) &&
           base[3] >= '1' && base[3] <= '9';
}

} // namespace

std::string PortableName(std::string_view name)
{
    std::string portable(name);
    std::replace_if(portable.begin(), portable.end(), IsRefused, '_');
    // Stripped before the device check, so that "CON." is seen as "CON" and becomes "CON_".
    while (!portable.empty() && (portable.back() == '.' || portable.back() == ' ')) {
        portable.pop_back();
    }
    // The base ends at the first dot, not the last: "nul.tar.gz" becomes "nul_.tar.gz". Without a
    // dot the '_' goes to the end.
    const size_t nBaseEnd = std::min(portable.find('.'), portable.size());
    if (IsReservedDeviceName(std::string_view(portable).substr(0, nBaseEnd))) {
        portable.insert(nBaseEnd, "_");
    }
    return portable.empty() ? "_" : portable;
}

std::string PortablePath(std::string_view relativePath)
{
    std::string portable;
    for (const std::string &name : SplitPath(relativePath)) {
        portable += (portable.empty() ? "" : "/") + PortableName(name);
    }
    return portable;
}

bool IsOnFatFileSystem(const std::string &folder)
{
    std::error_code error;
    // Made absolute so that the climb below can reach the root. If that fails, the path is empty
    // and the loop returns false.
    std::filesystem::path path = std::filesystem::absolute(folder, error).lexically_normal();
    struct statfs info {};
    while (statfs(path.c_str(), &info) != 0) {
        // A folder not yet created is judged by its nearest existing parent. Another error, or no
        // parent left to try, counts as not FAT.
        if (errno != ENOENT || !path.has_relative_path()) {
            return false;
        }
        path = path.parent_path();
    }
    return info.f_type == kMsdosSuperMagic || info.f_type == kExfatSuperMagic;
}
