// Strict parsing of numbers given on the command line: the whole text must be the number.
#pragma once

#include <qrt/wintypes.h>

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// Decimal, or hexadecimal with a 0x prefix; at most 0xFFFFFFFF.
std::optional<DWORD> ParseUnsigned32(std::string_view text);
// Decimal with an optional sign.
std::optional<LONG> ParseSigned32(std::string_view text);
// A finite decimal number such as -6 or 3.5.
std::optional<double> ParseDecimal(std::string_view text);
// A whole number, or with a k for thousands: 44100, 44.1k, 48k, 128k.
std::optional<DWORD> ParseUnsignedWithKilo(std::string_view text);
// The other way: 160000 as "160k", 112500 as "112500".
std::string KiloText(DWORD nValue);
// Exactly 40 hexadecimal digits, two per byte in byte order.
std::optional<std::array<BYTE, 20>> ParseFileId(std::string_view text);
// A size in bytes: 1048576, or whole units of 1024 with K, M, G or T (4G, 512M).
std::optional<uint64_t> ParseByteSize(std::string_view text);
