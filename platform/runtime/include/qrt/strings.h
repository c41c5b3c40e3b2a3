// C++ helpers for UTF-16 text: conversion to and from UTF-8, and views of
// zero-terminated wide strings.
#pragma once

#include <string>
#include <string_view>

#include "wintypes.h"

namespace qrt {

// UTF-16 to UTF-8. False (out unspecified) when the text holds an unpaired surrogate.
QRT_API bool Utf16ToUtf8(std::u16string_view in, std::string &out);

// UTF-8 to UTF-16. False (out unspecified) for malformed UTF-8: bad sequences,
// overlong forms, encoded surrogates or values above U+10FFFF.
QRT_API bool Utf8ToUtf16(std::string_view in, std::u16string &out);

// The text of a zero-terminated wide string; an empty view for NULL.
inline std::u16string_view View(LPCWSTR s) { return s == nullptr ? std::u16string_view() : std::u16string_view(s); }

// UTF-8 text of UTF-16; invalid input gives an empty string.
inline std::string ToUtf8(std::u16string_view in)
{
    std::string out;
    return Utf16ToUtf8(in, out) ? out : std::string();
}

// UTF-16 text of UTF-8; malformed input gives an empty string.
inline std::u16string ToUtf16(std::string_view in)
{
    std::u16string out;
    return Utf8ToUtf16(in, out) ? out : std::u16string();
}

} // namespace qrt
