/*
 * Checks how a name template is parsed and how it turns tags and a source path into an output
 * path. The rendering tests are tables of cases run through Render, which parses and renders in
 * one step with ".flac" as the extension. The syntax test calls Parse directly, because it needs
 * the error text.
 */
#include "host/library/name_template.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

constexpr const char *kAlbumTemplate = "{albumartist|artist}/{album} ({year})/{disc}-{track:02} {title}";

using CTags = std::multimap<std::string, std::string>;

// A template that does not parse is reported with the parser's message and gives an empty path, so
// an empty optional is not read.
std::string Render(const char *pszTemplate, CTags tags, const char *pszSource, bool bPortable = false)
{
    std::string error;
    const std::optional<CNameTemplate> nameTemplate = CNameTemplate::Parse(pszTemplate, error);
    EXPECT_TRUE(nameTemplate) << error;
    return nameTemplate ? nameTemplate->Render({std::move(tags), pszSource}, ".flac", bPortable) : std::string();
}

TEST(NameTemplate, FieldsFallbacksAndPadding)
{
    struct Case {
        const char *pszTemplate;
        CTags tags;
        const char *pszSource;
        const char *pszExpected;
    };
    const CTags album = {{"albumartist", "The Band"}, {"artist", "Guest"}, {"album", "First"},
                         {"date", "1999-04-01"},      {"disc", "1/2"},     {"track", "3/12"},
                         {"title", "Intro"}};
    // In the first row albumartist wins over artist, "1999-04-01" gives the year 1999, and "1/2"
    // and "3/12" lose their totals, so the name starts with "1-03". The second row has no disc,
    // which counts as 1, and its year tag goes before its date. Further down, tag names match in
    // either case, two values are joined as "A, B", and a width neither shortens "123" nor pads
    // "A1".
    const Case cases[] = {
        {kAlbumTemplate, album, "in/x.wav", "The Band/First (1999)/1-03 Intro.flac"},
        {kAlbumTemplate,
         {{"artist", "Solo"}, {"album", "A"}, {"year", "2001"}, {"date", "1999"}, {"track", "12"}, {"title", "T"}},
         "x.wav",
         "Solo/A (2001)/1-12 T.flac"},
        {"{artist} - {title}", {{"ARTIST", "A"}, {"Artist", "B"}, {"title", "T"}}, "x.wav", "A, B - T.flac"},
        {"{Title}", {{"TITLE", "Upper"}}, "x.wav", "Upper.flac"},
        {"{track:02} {title}", {{"TRACKNUMBER", "7"}, {"title", "T"}}, "x.wav", "07 T.flac"},
        {"{track:02}", {{"track", "123"}}, "x.wav", "123.flac"},
        {"{track:03}", {{"track", "A1"}}, "x.wav", "A1.flac"},
        {"{year}", {{"date", "03/05/2001"}}, "x.wav", "2001.flac"},
        {"{composer|artist}", {{"artist", " Spaced "}}, "x.wav", "Spaced.flac"},
        {"{dir}/{stem} [{ext}]", {}, "Rock/Live/01 Song.wav", "Rock/Live/01 Song [wav].flac"},
        {"{dir}/{stem}", {}, "x.wav", "x.flac"},
        {"{{{title}}}", {{"title", "T"}}, "x.wav", "{T}.flac"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(Render(c.pszTemplate, c.tags, c.pszSource), c.pszExpected) << c.pszTemplate;
    }
}

TEST(NameTemplate, MissingFieldsTakeDefaultsAndNeverMakeEmptyNames)
{
    struct Case {
        const char *pszTemplate;
        CTags tags;
        const char *pszExpected;
    };
    // A blank value counts as a missing one, so the first two rows render alike. The title falls
    // back to the source's stem, the disc to 1 and the track to 0, padded to "00". When a fallback
    // list has no value at all, its first name chooses the default.
    const Case cases[] = {
        {kAlbumTemplate, {}, "Unknown Artist/Unknown Album (Unknown Year)/1-00 05 Song.flac"},
        {kAlbumTemplate,
         {{"artist", "   "}, {"album", ""}, {"title", "\t"}},
         "Unknown Artist/Unknown Album (Unknown Year)/1-00 05 Song.flac"},
        {"{genre}/{composer|artist}", {}, "Unknown Genre/Unknown Composer.flac"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(Render(c.pszTemplate, c.tags, "a/05 Song.wav"), c.pszExpected) << c.pszTemplate;
    }
    // The source has no extension, so the field is empty; the stem takes its place, as the result
    // would otherwise be a bare ".flac".
    EXPECT_EQ(Render("{ext}", {}, "a/noext"), "noext.flac");
}

TEST(NameTemplate, ValuesStayInsideOneNameAndInsideTheOutputFolder)
{
    struct Case {
        CTags tags;
        const char *pszPlain;    // without portable names
        const char *pszPortable; // with them
    };
    // A '/' in a value becomes '-', so a tag cannot add a folder: "../../etc/passwd" turns into
    // "..-..-etc-passwd" and, without its leading dots, "-..-etc-passwd". A value of dots alone
    // becomes "_", and control characters become spaces. "T.N.T." keeps its last dot even in a
    // portable name, since ".flac" follows it.
    const Case cases[] = {
        {{{"artist", "AC/DC"}, {"title", "T.N.T."}}, "AC-DC/T.N.T..flac", "AC-DC/T.N.T..flac"},
        {{{"artist", "A"}, {"title", "What? <Live> \"x\" a*b:c|d\\e"}},
         "A/What? <Live> \"x\" a*b:c|d\\e.flac",
         "A/What_ _Live_ _x_ a_b_c_d_e.flac"},
        {{{"artist", "Vol. 2. "}, {"title", "CON"}}, "Vol. 2./CON.flac", "Vol. 2/CON_.flac"},
        {{{"artist", "a\nb\tc"}, {"title", "x\x01y"}}, "a b c/x y.flac", "a b c/x y.flac"},
        {{{"artist", ".."}, {"title", "../../etc/passwd"}}, "_/-..-etc-passwd.flac", "_/-..-etc-passwd.flac"},
        {{{"artist", "."}, {"title", ".hidden"}}, "_/hidden.flac", "_/hidden.flac"},
        {{{"artist", ".quarnel"}, {"title", "sync.db"}}, "quarnel/sync.db.flac", "quarnel/sync.db.flac"},
    };
    for (const Case &c : cases) {
        for (const bool bPortable : {false, true}) {
            const std::string path = Render("{artist}/{title}", c.tags, "x.wav", bPortable);
            EXPECT_EQ(path, bPortable ? c.pszPortable : c.pszPlain);
            for (const auto &name : std::filesystem::path(path)) {
                EXPECT_NE(name.string().front(), '.') << path;
            }
        }
    }
}

TEST(NameTemplate, NamesAreCutTo255BytesOnACharacterBoundaryKeepingTheExtension)
{
    struct Case {
        std::string character; // repeated to make a name far too long
        std::string start;     // what stands before the repetitions
    };
    // The starts shift the characters against the limit, so that a plain cut at 250 bytes would
    // split each multi-byte one: after "a", the two-byte characters end at odd offsets.
    const Case cases[] = {{"x", ""}, {"\xC3\xA9", "a"}, {"\xE2\x82\xAC", "ab"}, {"\xF0\x9F\x8E\xB5", "abc"}};
    for (const Case &c : cases) {
        std::string title = c.start;
        while (title.size() < 600) {
            title += c.character;
        }
        const std::string path = Render("{title}/{title}", {{"title", title}}, "x.wav");
        const size_t nSlash = path.find('/');
        ASSERT_NE(nSlash, std::string::npos);
        const std::string folder = path.substr(0, nSlash);
        const std::string file = path.substr(nSlash + 1);
        // The longest whole repetition that fits: 255 bytes for the folder, 250 before ".flac".
        const auto Fitting = [&](size_t nBytes) {
            // The integer division drops a partial character: for the three-byte one at 250 bytes,
            // (250 - 2) / 3 * 3 is 246, and the start "ab" makes it 248.
            return c.start + std::string(title.substr(c.start.size(), (nBytes - c.start.size()) / c.character.size() *
                                                                          c.character.size()));
        };
        EXPECT_EQ(folder, Fitting(255));
        EXPECT_EQ(file, Fitting(250) + ".flac");
        EXPECT_LE(file.size(), 255u);
    }
}

TEST(NameTemplate, SyntaxErrorsNameTheirPosition)
{
    struct Case {
        const char *pszTemplate;
        const char *pszExpected;
    };
    // Positions count from 1 and in characters, not bytes: in the last row the '{' is the fifth
    // character but the seventh byte. An unclosed field is reported at its '{', not at the
    // template's end.
    const Case cases[] = {
        {"", "character 1 of the name template '': it is empty"},
        {"{artist", "character 1 of the name template '{artist': this '{' is never closed by a '}'"},
        {"{artist}/{album", "character 10 of"},
        {"a}b", "character 2 of the name template 'a}b': this '}' closes no field (write }} for a brace)"},
        {"{}", "character 2 of the name template '{}': a field name is missing"},
        {"{artist|}", "character 9 of"},
        {"{art ist}", "character 5 of the name template '{art ist}': ' ' cannot be in a field, which holds names"},
        {"{track:2}", "character 8 of the name template '{track:2}': after ':' comes a zero and the width"},
        {"{track:02x}", "character 10 of the name template '{track:02x}': 'x' cannot be in a field"},
        {"/{title}", "character 1 of the name template '/{title}': it starts with '/'"},
        {"{artist}//{title}", "character 10 of the name template '{artist}//{title}': two '/' in a row"},
        {"{artist}/", "character 9 of the name template '{artist}/': it ends with '/'"},
        {"a/../{title}", "character 3 of the name template 'a/../{title}': '..' is not a name"},
        {"\xC3\xA9t\xC3\xA9/{", "character 5 of"},
    };
    for (const Case &c : cases) {
        std::string error;
        EXPECT_FALSE(CNameTemplate::Parse(c.pszTemplate, error)) << c.pszTemplate;
        // A search from the end limited to position 0 is a prefix test, so an expected text may
        // stop before the message does.
        EXPECT_EQ(error.rfind(c.pszExpected, 0), 0u) << error;
    }
}

} // namespace
