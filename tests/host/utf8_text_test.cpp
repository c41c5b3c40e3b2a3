/*
 * Checks that EscapedText leaves well-formed UTF-8 as it is and writes stray bytes and control
 * characters as hex escapes.
 */
#include "host/io/utf8_text.h"

#include <gtest/gtest.h>

namespace {

TEST(Utf8Text, EscapedTextKeepsCharactersAndShowsOtherBytesAndControls)
{
    // C0 AF is an overlong slash and thus malformed. C2 9B is well-formed but encodes a C1
    // control, so it is escaped, while C2 A0, a no-break space, stays.
    const std::pair<std::string, std::string> cases[] = {
        {"plain/name.wav", "plain/name.wav"},
        {"Fa\xC3\xA7"
         "ade \xE2\x82\xAC \xF0\x9F\x8E\xB5",
         "Fa\xC3\xA7"
         "ade \xE2\x82\xAC \xF0\x9F\x8E\xB5"},
        {"Bj\xF6rk/caf\xE9.wav", "Bj\\xF6rk/caf\\xE9.wav"},
        {"cut\xE2\x82", "cut\\xE2\\x82"},
        {"over\xC0\xAF", "over\\xC0\\xAF"},
        {"a\nb\x1B[2J\x7F", "a\\x0Ab\\x1B[2J\\x7F"},
        {"c1 \xC2\x9B"
         "31m \xC2\xA0",
         "c1 \\xC2\\x9B31m \xC2\xA0"},
        {std::string("nul\0", 4), "nul\\x00"},
    };
    for (const auto &[text, shown] : cases) {
        EXPECT_EQ(EscapedText(text), shown);
    }
}

} // namespace
