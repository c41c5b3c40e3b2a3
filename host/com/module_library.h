// An in-process server module loaded with dlopen and kept loaded for the life of
// the process (objects it made may be alive until the very end).
#pragma once

#include <qrt/com.h>

#include <string>

class CModuleLibrary {
public:
    // Loads the module at path (made absolute first), unless it or its folder
    // can be changed by another user. On failure returns false and sets Error().
    bool Load(const std::string &path);

    HRESULT GetClassObject(REFCLSID rclsid, REFIID riid, void **ppv) const;
    HRESULT RegisterServer() const;
    HRESULT UnregisterServer() const;

    const std::string &Path() const { return m_path; }
    const std::string &Error() const { return m_error; }

private:
    using PFNDLLFUNCTION = HRESULT (*)();
    HRESULT CallEntry(const char *pszName) const;
    void *FindSymbol(const char *pszName) const;

    void *m_hModule = nullptr;
    std::string m_path;
    std::string m_error;
};

// The converter modules quarnel registers when none is named: the one
// installed beside the executable (../LIBDIR/quarnel/quarnelconv.so, LIBDIR as installed), and, when
// the executable runs from its build tree, the build tree's.
std::string InstalledModulePath();
std::string BuildTreeModulePath();

// The folder of quarnel's own modules, which it adds to the module search
// path: the build tree's module folder when run from the build tree, else the
// installed one.
std::string BundledModuleFolder();
