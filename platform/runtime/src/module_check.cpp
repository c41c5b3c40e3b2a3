#include "module_check.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <memory>

namespace {

std::string ModeText(mode_t mode)
{
    char text[8];
    std::snprintf(text, sizeof(text), "%04o", static_cast<unsigned>(mode & 07777));
    return text;
}

// Empty when what (the file or its folder, named by label) is safe, else why not.
std::string UnsafeBecause(const struct stat &st, const std::string &label)
{
    const uid_t uidSelf = geteuid();
    if (st.st_uid != 0 && st.st_uid != uidSelf) {
        return label + " belongs to user " + std::to_string(st.st_uid) + ", neither root nor the user running it";
    }
    if ((st.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
        return label + " is writable by " + ((st.st_mode & S_IWOTH) != 0 ? "every user" : "its group") + " (mode " +
               ModeText(st.st_mode) + ")";
    }
    return {};
}

// The folder part of a path; "/" for a file at the root, "." for a bare name.
std::string FolderOf(const std::string &path)
{
    const size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) {
        return ".";
    }
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string CheckFolder(const std::string &folder)
{
    struct stat st {};
    if (stat(folder.c_str(), &st) != 0) {
        return "its folder " + folder + " cannot be examined";
    }
    return UnsafeBecause(st, "its folder " + folder);
}

} // namespace

HRESULT QrtCheckModule(const std::string &path, std::string &why)
{
    why.clear();
    const std::unique_ptr<char, decltype(&std::free)> real(realpath(path.c_str(), nullptr), &std::free);
    struct stat st {};
    if (!real || stat(real.get(), &st) != 0 || !S_ISREG(st.st_mode)) {
        why = "no such file";
        return CO_E_DLLNOTFOUND;
    }
    why = UnsafeBecause(st, "the file");
    // The folder of the file, and the folder of the link that names it when that is another.
    const std::string folder = FolderOf(real.get());
    if (why.empty()) {
        why = CheckFolder(folder);
    }
    const std::unique_ptr<char, decltype(&std::free)> linkFolder(realpath(FolderOf(path).c_str(), nullptr), &std::free);
    if (why.empty() && linkFolder && folder != linkFolder.get()) {
        why = CheckFolder(linkFolder.get());
    }
    return why.empty() ? S_OK : E_ACCESSDENIED;
}
