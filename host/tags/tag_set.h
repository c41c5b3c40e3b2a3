// The metadata of one conversion: text fields under the --tag keys and the
// front cover, as read from the input and changed by --tag and --no-tags.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

struct CTagPicture {
    std::string mime;               // "image/jpeg", "image/png", ...
    std::vector<unsigned char> data;
};

struct CTagSet {
    std::map<std::string, std::string> texts; // key -> UTF-8 text, never empty
    std::optional<CTagPicture> picture;

    // Sets a field; an empty text removes it.
    void Set(const std::string &key, const std::string &text)
    {
        if (text.empty()) {
            texts.erase(key);
        } else {
            texts[key] = text;
        }
    }
    bool Empty() const { return texts.empty() && !picture; }
};
