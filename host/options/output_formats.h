// The output formats the host knows by name, with the channel counts each allows.
#pragma once

#include <qrt/wintypes.h>

#include <optional>
#include <span>
#include <string>
#include <string_view>

struct COutputFormat {
    const char *pszName;
    DWORD dwValue;            // format code in the high 16 bits, codec code in the low 16
    const char *pszExtension; // with the dot
    const char *pszChannels;  // the channel counts the format allows, as a user reads them
    bool (*pfnAllowsChannels)(DWORD nChannels);
    DWORD nOnlyRate;     // the one output rate the format takes, or 0 for any
    DWORD nOnlyChannels; // the one output channel count the format takes, or 0 for any
};

// Every format of the table, in the order `quarnel formats` lists them.
std::span<const COutputFormat> KnownOutputFormats();

const COutputFormat *FindFormatByName(std::string_view name);
const COutputFormat *FindFormatByValue(DWORD dwValue);
const COutputFormat *FindFormatByExtension(const std::string &path);

// A name from the table or a 32-bit value written in decimal or 0x-hexadecimal.
std::optional<DWORD> ParseFormatArgument(std::string_view text);

// "wav (0x10020001)" for a known value, "0x12345678" otherwise.
std::string DescribeFormat(DWORD dwValue);
