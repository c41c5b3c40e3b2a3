/*
 * Turns a result code into text for error messages by a linear search through a constant table.
 * The number is formatted first, because it is part of the answer whether or not the table has a
 * meaning for the code.
 */
#include "host/com/hresult_text.h"

#include <quarnel/components.h>
#include <quarnel/quarnelconv.h>

#include <qds/errors.h>

#include <array>
#include <cstdio>

namespace {

// One row of the table. The meaning points to a string literal, so rows own nothing and need no
// cleanup.
struct CKnownResult {
    HRESULT hr;
    const char *pszMeaning;
};

// Matching is by the exact value, so a Win32 error has to be listed in the form in which it
// arrives. ERROR_FILENAME_EXCED_RANGE is listed twice for that reason, once wrapped by
// HRESULT_FROM_WIN32 and once plain. to_array takes the row count from the list, so a new row
// needs no other change.
const auto kKnownResults = std::to_array<CKnownResult>({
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
    // The converter's own codes, the file-name and file-system codes and the
    // connection codes a conversion can report.
    {QCONV_E_FORMAT_NOT_SUPPORTED, "the output format does not support this rate, channel count or sample width"},
    {QCONV_E_GAIN_NOT_SUPPORTED, "the output format takes no gain"},
    {QCONV_E_NOT_COMPLETED, "writing ended before the file was complete"},
    {QCOMP_E_COMPONENT_STATUS1, "the encoder component failed"},
    {QCOMP_E_COMPONENT_STATUS2, "the encoder component failed"},
    {HRESULT_FROM_WIN32(ERROR_FILENAME_EXCED_RANGE), "the file name or path is too long"},
    {ERROR_FILENAME_EXCED_RANGE, "the file name or path is too long"},
    {HRESULT_FROM_WIN32(ERROR_INVALID_NAME), "the file name is not valid"},
    {HRESULT_FROM_WIN32(ERROR_FILE_EXISTS), "the file exists"},
    {HRESULT_FROM_WIN32(ERROR_ALREADY_EXISTS), "the file exists"},
    {HRESULT_FROM_WIN32(ERROR_LOCK_VIOLATION), "the file is locked"},
    {HRESULT_FROM_WIN32(ERROR_WRITE_FAULT), "writing failed"},
    {HRESULT_FROM_WIN32(ERROR_READ_FAULT), "reading failed"},
    {HRESULT_FROM_WIN32(ERROR_FILE_TOO_LARGE), "the file is too large"},
    {HRESULT_FROM_WIN32(ERROR_TOO_MANY_OPEN_FILES), "too many open files"},
    {HRESULT_FROM_WIN32(ERROR_NOT_ENOUGH_MEMORY), "out of memory"},
    {VFW_E_TYPE_NOT_ACCEPTED, "the converter does not accept this input"},
    {VFW_E_NO_ACCEPTABLE_TYPES, "the converter does not accept this input"},
    {E_ABORT, "aborted"},
});

} // namespace

std::string HresultText(HRESULT hr)
{
    char hex[16];
    // HRESULT is signed; the cast gives %X the unsigned value it expects. Two characters of
    // prefix, eight digits and the terminator take 11 of the 16 bytes.
    std::snprintf(hex, sizeof hex, "0x%08X", static_cast<uint32_t>(hr));
    // The first matching row wins, so a second row with the same code would have no effect.
    for (const CKnownResult &known : kKnownResults) {
        if (known.hr == hr) {
            return std::string(known.pszMeaning) + ", " + hex;
        }
    }
    return hex;
}
