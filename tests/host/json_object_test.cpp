/*
 * Checks the JSON text that CJsonObject builds, mostly by reading it back with nlohmann::json, so
 * that a mistake in the escaping cannot hide behind a matching one in the reader. Exact text is
 * compared only where the spelling of numbers matters.
 */
#include "host/report/json_object.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cmath>

namespace {

TEST(JsonObject, IndependentParserReadsEveryKindOfValue)
{
    CJsonObject object;
    object.Add("text", "quote \" backslash \\ tab \t newline \n bell \a");
    // The literal is split because a hex escape takes in all hex digits that follow, and the
    // letters "ade" are hex digits.
    object.Add("utf8", "Fa\xC3\xA7"
                       "ade \xE2\x82\xAC");
    object.Add("count", uint64_t{18446744073709551615u});
    object.Add("negative", int64_t{-5});
    object.Add("small", 7);
    const nlohmann::json parsed = nlohmann::json::parse(object.Text());
    EXPECT_EQ(parsed["text"], "quote \" backslash \\ tab \t newline \n bell \a");
    EXPECT_EQ(parsed["utf8"], "Fa\xC3\xA7"
                              "ade \xE2\x82\xAC");
    EXPECT_EQ(parsed["count"].get<uint64_t>(), 18446744073709551615u);
    EXPECT_EQ(parsed["negative"], -5);
    EXPECT_EQ(parsed["small"], 7);
    // The newline in the value has to appear as an escape, which keeps the object on one line.
    EXPECT_EQ(object.Text().find('\n'), std::string::npos);
}

TEST(JsonObject, DecimalsAreRoundedAndWhatIsNotFiniteIsNull)
{
    CJsonObject object;
    object.AddDecimal("lufs", -23.456, 2);
    // Rounding gives zero here, which is written without a minus sign. JSON has no notation for
    // infinity or NaN, hence null below.
    object.AddDecimal("tiny", -0.001, 2);
    object.AddDecimal("silent", -HUGE_VAL, 2);
    object.AddDecimal("nan", std::nan(""), 1);
    EXPECT_EQ(object.Text(), R"({"lufs":-23.46,"tiny":0.00,"silent":null,"nan":null})");
    EXPECT_TRUE(nlohmann::json::parse(object.Text())["silent"].is_null());
}

TEST(JsonObject, BytesThatAreNotUtf8AreShownEscaped)
{
    // In order: a byte UTF-8 never uses, a sequence cut short, a surrogate, an overlong form, a
    // code point above U+10FFFF, and a stray byte beside a valid character, which is kept.
    const std::pair<const char *, const char *> cases[] = {
        {"a\xFF"
         "b",
         "a\\xFFb"},
        {"a\xC3", "a\\xC3"},
        {"a\xED\xA0\x80"
         "b",
         "a\\xED\\xA0\\x80b"},
        {"a\xC0\xAF"
         "b",
         "a\\xC0\\xAFb"},
        {"a\xF4\x90\x80\x80", "a\\xF4\\x90\\x80\\x80"},
        {"caf\xE9 \xC3\xA9", "caf\\xE9 \xC3\xA9"},
    };
    for (const auto &[bad, shown] : cases) {
        CJsonObject object;
        object.Add("name", bad);
        const nlohmann::json parsed = nlohmann::json::parse(object.Text());
        EXPECT_EQ(parsed["name"], shown) << object.Text();
    }
}

} // namespace
