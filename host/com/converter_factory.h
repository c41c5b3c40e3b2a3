// Finds the converter class: the registered one when there is one, otherwise the
// module installed beside quarnel (or the build tree's, when run from it).
#pragma once

#include <qrt/com.h>

#include <string>

#include "host/com/module_library.h"

class CConverterFactory {
public:
    CConverterFactory() = default;
    ~CConverterFactory();
    CConverterFactory(const CConverterFactory &) = delete;
    CConverterFactory &operator=(const CConverterFactory &) = delete;

    // Finds the class factory. False with Error() saying what was tried.
    bool Resolve();

    // A new converter object, asked for riid. Safe to call from several threads.
    HRESULT CreateConverter(REFIID riid, void **ppv) const;

    const std::string &Error() const { return m_error; }

private:
    bool TryModule(const std::string &path);

    IClassFactory *m_pFactory = nullptr;
    CModuleLibrary m_module;
    std::string m_error;
};
