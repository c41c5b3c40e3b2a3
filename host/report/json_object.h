// Builds one JSON object on a single line, keys in the order they are added.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class CJsonObject {
public:
    void Add(std::string_view key, std::string_view value);
    void Add(std::string_view key, const char *value) { Add(key, std::string_view(value)); }
    void Add(std::string_view key, int64_t value);
    void Add(std::string_view key, uint64_t value);
    void Add(std::string_view key, uint32_t value) { Add(key, static_cast<uint64_t>(value)); }
    void Add(std::string_view key, int value) { Add(key, static_cast<int64_t>(value)); }
    void Add(std::string_view key, bool value);
    void Add(std::string_view key, const CJsonObject &value);
    // An array of strings.
    void Add(std::string_view key, const std::vector<std::string> &values);
    // An array of numbers.
    void Add(std::string_view key, const std::vector<uint64_t> &values);
    // A number with nDecimals decimals (no sign on a zero), or null when it is not finite.
    void AddDecimal(std::string_view key, double value, int nDecimals);
    // An array of objects.
    void Add(std::string_view key, const std::vector<CJsonObject> &values);

    // The object, "{...}", without a line end.
    std::string Text() const { return "{" + m_body + "}"; }

private:
    void AddKey(std::string_view key);

    std::string m_body;
};

// Appends text as a JSON string literal, quotes included; a byte that is not
// UTF-8 becomes the four characters \xHH, so that the line stays valid JSON.
void AppendJsonString(std::string &out, std::string_view text);
