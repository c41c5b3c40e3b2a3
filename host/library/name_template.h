// --name TEMPLATE: output paths made from tags, such as
//   {albumartist|artist}/{album} ({year})/{disc}-{track:02} {title}
// Text outside braces is kept; '/' separates folder names; a field in braces
// is replaced by its value (name_fields.h). Inside a field, '|' separates
// fallbacks (the first that has a value is used; when none has, the default of
// the first) and ":0N" pads the field's leading number with zeros to N digits
// ("3/12" with {track:02} gives "03"). "{{" and "}}" stand for braces.
// A '/' inside a value becomes '-' ("AC/DC" gives "AC-DC") and a control
// character a space, so that a value always stays inside one name. Each name
// then follows output_name.h: a folder name that comes out empty (a file at
// the root of the input with {dir}) is left out.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/library/name_fields.h"

class CNameTemplate {
public:
    // The parsed template; none when it has a syntax error, which error then
    // describes with its position ("character 12 of '...'").
    static std::optional<CNameTemplate> Parse(std::string_view text, std::string &error);

    // The output path below the output folder, '/' between names, the last
    // name ending in extension (".flac").
    std::string Render(const CNameSource &source, std::string_view extension, bool bPortable) const;

private:
    struct CField {
        std::vector<std::string> alternatives;
        size_t nWidth = 0; // zero padding of the leading number, 0 for none
    };
    // A literal text (field empty) or a field.
    struct CPiece {
        std::string literal;
        std::optional<CField> field;
    };
    using CNamePattern = std::vector<CPiece>;

    class CParser;

    static std::string FieldText(const CField &field, const CNameFields &fields);
    std::string RenderPattern(const CNamePattern &pattern, const CNameFields &fields) const;

    std::vector<CNamePattern> m_patterns; // one per '/'-separated name
};
