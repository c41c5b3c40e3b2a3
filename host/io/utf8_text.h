// File names on Linux are bytes and need not be UTF-8. These helpers tell the
// valid UTF-8 in a text apart from the rest, and show the rest readably.
#pragma once

#include <string>
#include <string_view>

// The length of the valid UTF-8 sequence that starts at text[i] (1 for ASCII),
// 0 when none does (a stray, overlong, surrogate or out-of-range sequence).
size_t Utf8SequenceLength(std::string_view text, size_t i);

bool IsValidUtf8(std::string_view text);

// The text for a message line: valid UTF-8 characters as they are, every
// other byte and every control character as \xHH, so that a name shows what
// it holds and cannot break the line or reach the terminal as a command.
std::string EscapedText(std::string_view text);
