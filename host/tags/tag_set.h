// The metadata of one conversion, as read from the input and changed by --tag
// and --no-tags: every field with all its values, under TagLib's property
// names (TITLE, ARTIST, TRACKNUMBER, MUSICBRAINZ_TRACKID, REPLAYGAIN_TRACK_GAIN,
// or the input's own name for a field TagLib has no name for), and every picture.
#pragma once

#include <map>
#include <string>
#include <vector>

struct CTagPicture {
    int nType = 3;           // the picture type of ID3v2 and FLAC: 3 front cover, 4 back cover, ...
    std::string mime;        // "image/jpeg", "image/png", ...
    std::string description; // UTF-8, often empty
    std::vector<unsigned char> data;
};

struct CTagSet {
    // Field name -> its values in order; no field without values, no empty value.
    // Track and disc numbers hold their totals: "3/12".
    std::map<std::string, std::vector<std::string>> fields;
    std::vector<CTagPicture> pictures;
    // What the input holds that no output gets (an ID3v2 frame TagLib reads
    // as no field, an MP4 atom), as the user reads it: named with -V.
    std::vector<std::string> notCarried;

    // Replaces the values of a field; empty values and no values remove it.
    void Set(const std::string &name, const std::vector<std::string> &values);
    // Adds a value after those the field has; an empty value is ignored.
    void Add(const std::string &name, const std::string &value);
    // The first value of a field; empty when it has none.
    std::string First(const std::string &name) const;
    bool Has(const std::string &name) const { return fields.contains(name); }
    bool Empty() const { return fields.empty() && pictures.empty(); }
};
