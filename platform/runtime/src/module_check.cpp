#include "module_check.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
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
        return label + " is writable by " + ((st.st_mode & S_IWOTH) != 0 ? "every user" : "its group") +
               " (mode " + ModeText(st.st_mode) + ")";
    }
    return {};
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
    if (!why.empty()) {
        return E_ACCESSDENIED;
    }
    const std::string file(real.get());
    const std::string folder = file.substr(0, std::max<size_t>(file.find_last_of('/'), 1));
    if (stat(folder.c_str(), &st) != 0) {
        why = "its folder cannot be examined";
        return E_ACCESSDENIED;
    }
    why = UnsafeBecause(st, "its folder " + folder);
    return why.empty() ? S_OK : E_ACCESSDENIED;
}
