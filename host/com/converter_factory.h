// Finds the converter class through the runtime: a class registered in the
// registry, else the modules of the module search path, to which quarnel adds
// the folder of its own modules (installed beside it, or the build tree's).
#pragma once

#include <qrt/com.h>

#include <string>

class CConverterFactory {
public:
    CConverterFactory() = default;
    ~CConverterFactory();
    CConverterFactory(const CConverterFactory &) = delete;
    CConverterFactory &operator=(const CConverterFactory &) = delete;

    // Finds the class factory. False with Error() saying what failed and what to do.
    bool Resolve();

    // A new converter object, asked for riid. Safe to call from several threads.
    HRESULT CreateConverter(REFIID riid, void **ppv) const;

    const std::string &Error() const { return m_error; }

private:
    IClassFactory *m_pFactory = nullptr;
    std::string m_error;
};
