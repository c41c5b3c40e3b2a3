#include "host/com/hresult_text.h"

#include <quarnel/quarnelconv.h>

#include <array>
#include <cstdio>

namespace {

struct CKnownResult {
    HRESULT hr;
    const char *pszMeaning;
};

const std::array<CKnownResult, 19> kKnownResults = {{
    {E_FAIL, "failed"},
    {E_INVALIDARG, "invalid argument"},
    {E_OUTOFMEMORY, "out of memory"},
    {E_NOTIMPL, "not implemented"},
    {E_POINTER, "null pointer"},
    {E_UNEXPECTED, "unexpected"},
    {E_NOINTERFACE, "no such interface"},
    {REGDB_E_CLASSNOTREG, "class not registered"},
    {CO_E_DLLNOTFOUND, "module not found"},
    {CO_E_ERRORINDLL, "module cannot be loaded"},
    {HRESULT_FROM_WIN32(ERROR_PATH_NOT_FOUND), "folder not found"},
    {HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND), "file not found"},
    {HRESULT_FROM_WIN32(ERROR_ACCESS_DENIED), "access denied"},
    {HRESULT_FROM_WIN32(ERROR_DISK_FULL), "disk full"},
    {HRESULT_FROM_WIN32(ERROR_HANDLE_DISK_FULL), "disk full"},
    {HRESULT_FROM_WIN32(ERROR_SHARING_VIOLATION), "file in use"},
    {QCONV_E_FORMAT_NOT_SUPPORTED, "the output format does not support this rate, channel count or sample width"},
    {QCONV_E_GAIN_NOT_SUPPORTED, "the output format takes no gain"},
    {QCONV_E_NOT_COMPLETED, "writing ended before the output was complete"},
}};

} // namespace

std::string HresultText(HRESULT hr)
{
    char hex[16];
    std::snprintf(hex, sizeof hex, "0x%08X", static_cast<uint32_t>(hr));
    for (const CKnownResult &known : kKnownResults) {
        if (known.hr == hr) {
            return std::string(hex) + ", " + known.pszMeaning;
        }
    }
    return hex;
}
