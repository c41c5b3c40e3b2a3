// CTempFolder: a fresh private folder under $TMPDIR (or /tmp), removed with
// everything in it when the object goes, also when a test made parts of it
// read-only. Header only, so that the platform tests can use it without
// linking the module test support.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>

class CTempFolder {
public:
    explicit CTempFolder(const char *pszPrefix = "quarnel-test")
    {
        const char *pszTmp = std::getenv("TMPDIR");
        std::string pattern =
            std::string(pszTmp != nullptr && pszTmp[0] == '/' ? pszTmp : "/tmp") + "/" + pszPrefix + "-XXXXXX";
        if (mkdtemp(pattern.data()) == nullptr) {
            throw std::runtime_error("cannot create a temporary folder from " + pattern);
        }
        m_path = pattern;
    }
    ~CTempFolder()
    {
        std::error_code ignored;
        for (const auto &entry : std::filesystem::recursive_directory_iterator(m_path, ignored)) {
            if (entry.is_directory(ignored)) {
                std::filesystem::permissions(entry.path(), std::filesystem::perms::owner_all,
                                             std::filesystem::perm_options::add, ignored);
            }
        }
        std::filesystem::permissions(m_path, std::filesystem::perms::owner_all, std::filesystem::perm_options::add,
                                     ignored);
        std::filesystem::remove_all(m_path, ignored);
    }
    CTempFolder(const CTempFolder &) = delete;
    CTempFolder &operator=(const CTempFolder &) = delete;

    const std::filesystem::path &Path() const { return m_path; }
    std::string File(const std::string &name) const { return (m_path / name).string(); }

private:
    std::filesystem::path m_path;
};
