/*
 * Checks that HresultText describes known result codes in words followed by the code in hex, and
 * gives an unknown code as hex alone.
 */
#include "host/com/hresult_text.h"

#include <quarnel/quarnelconv.h>
#include <gtest/gtest.h>

#include <quarnel/components.h>

namespace {

TEST(HresultText, KnownCodesInWordsWithTheCodeAfterThem)
{
    // HRESULT_FROM_WIN32 places the Win32 error in the low 16 bits under 0x8007, so
    // ERROR_DISK_FULL (112, or 0x70) must print as 0x80070070. The last literal is unsigned and
    // needs the cast to the signed HRESULT.
    const std::pair<HRESULT, const char *> cases[] = {
        {QCONV_E_FORMAT_NOT_SUPPORTED,
         "the output format does not support this rate, channel count or sample width, 0x80040815"},
        {QCONV_E_GAIN_NOT_SUPPORTED, "the output format takes no gain, 0x80040A0A"},
        {QCONV_E_NOT_COMPLETED, "writing ended before the file was complete, 0x80040B09"},
        {HRESULT_FROM_WIN32(ERROR_FILENAME_EXCED_RANGE), "the file name or path is too long, 0x800700CE"},
        {HRESULT_FROM_WIN32(ERROR_PATH_NOT_FOUND), "folder not found, 0x80070003"},
        {HRESULT_FROM_WIN32(ERROR_SHARING_VIOLATION), "file in use, 0x80070020"},
        {HRESULT_FROM_WIN32(ERROR_DISK_FULL), "disk full, 0x80070070"},
        {static_cast<HRESULT>(0x8004DEAD), "0x8004DEAD"},
    };
    for (const auto &[hr, pszExpected] : cases) {
        EXPECT_EQ(HresultText(hr), pszExpected);
    }
}

} // namespace
