// A tagged library converted: every field (all its values) and every picture
// of FLAC, Ogg Vorbis, MP3 (ID3v2.3 and 2.4) and M4A sources reaches each
// output format. Sources are tagged and outputs read back with mutagen
// (tools/mutagen_tags.py), a reader independent of TagLib, field by field.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <tuple>

#include "tests/support/temp_folder.h"
#include "metadata_files.h"
#include "quarnel_process.h"
#include "tag_tool.h"

namespace {

struct CSourceCase {
    const char *pszKind;      // mutagen_tags.py's kind
    const char *pszExtension; // of the file
};

struct CTargetCase {
    const char *pszName;
    const char *pszExtension;
    std::vector<std::string> options;
    const char *pszId3; // the ID3v2 version read back, or null
};

const CSourceCase kSources[] = {
    {"flac", ".flac"}, {"ogg", ".ogg"}, {"mp3v3", ".mp3"}, {"mp3v4", ".mp3"}, {"m4a", ".m4a"},
};
const CTargetCase kTargets[] = {
    {"flac", ".flac", {}, nullptr},
    {"ogg", ".ogg", {}, nullptr},
    {"opus", ".opus", {}, nullptr},
    {"mp3", ".mp3", {}, "2.4"},
    {"mp3v3", ".mp3", {"--id3v2-version", "3"}, "2.3"},
    {"m4a", ".m4a", {}, nullptr},
    {"wav", ".wav", {}, "2.4"}, // RIFF INFO and, for what INFO does not hold, an ID3v2 chunk
};

constexpr int kFrontCover = 3;

// Opus takes ReplayGain as R128 gains: (gain - 5 dB) x 256, against -23 LUFS.
nlohmann::json OpusFields(nlohmann::json fields)
{
    for (const char *pszName :
         {"REPLAYGAIN_TRACK_GAIN", "REPLAYGAIN_TRACK_PEAK", "REPLAYGAIN_ALBUM_GAIN", "REPLAYGAIN_ALBUM_PEAK"}) {
        fields.erase(pszName);
    }
    fields["R128_TRACK_GAIN"] = {"-3200"}; // -7.50 dB
    fields["R128_ALBUM_GAIN"] = {"-2880"}; // -6.25 dB
    return fields;
}

// The pictures as the target keeps them. covr has neither types nor
// descriptions: out of it the first image is the front cover, the others
// "other"; ID3v2 numbers a repeated description.
nlohmann::json ExpectedPictures(nlohmann::json pictures, const CTargetCase &target)
{
    for (size_t i = 0; i < pictures.size(); ++i) {
        nlohmann::json &picture = pictures[i];
        if (std::string(target.pszName) == "m4a") {
            picture["type"] = nullptr;
            picture["description"] = "";
        } else if (picture["type"].is_null()) {
            picture["type"] = i == 0 ? kFrontCover : 0;
            picture["description"] = i == 0 || target.pszId3 == nullptr ? "" : "(" + std::to_string(i + 1) + ")";
        }
    }
    return pictures;
}

using CCarryCase = std::tuple<CSourceCase, CTargetCase>;

std::string CaseText(const CCarryCase &c)
{
    return std::string(std::get<0>(c).pszKind) + "_to_" + std::get<1>(c).pszName;
}

void PrintTo(const CCarryCase &c, std::ostream *os) { *os << CaseText(c); }

std::string CaseName(const testing::TestParamInfo<CCarryCase> &info) { return CaseText(info.param); }

class QuarnelTagCarry : public testing::TestWithParam<CCarryCase> {};

TEST_P(QuarnelTagCarry, EveryFieldAndPictureArrives)
{
    const auto &[source, target] = GetParam();
    CTempFolder dir;
    const std::string folder = dir.Path().string();
    const std::string input = MakeTaggedLibraryFile(folder, source.pszKind, std::string("in") + source.pszExtension);
    ASSERT_FALSE(input.empty());
    const std::string output = std::string("out") + target.pszExtension;
    std::vector<std::string> args = {"convert", "-q", input, output};
    args.insert(args.end(), target.options.begin(), target.options.end());
    const CQuarnelRun run = RunQuarnel(args, folder);
    ASSERT_EQ(run.nExitCode, 0) << run.err;

    const nlohmann::json in = ReadTagsWithMutagen(dir.File(input), folder);
    nlohmann::json out = ReadTagsWithMutagen(dir.File(output), folder);
    // The AAC encoder's own gapless item, which the tags leave in place; the source's is never carried.
    const bool bM4a = std::string(target.pszName) == "m4a";
    EXPECT_EQ(out["fields"].contains("ITUNSMPB"), bM4a) << out["fields"];
    out["fields"].erase("ITUNSMPB");
    ASSERT_EQ(in["fields"], TaggedLibraryFields(folder)) << "the source as mutagen reads it";
    const bool bOpus = std::string(target.pszName) == "opus";
    const nlohmann::json expected = bOpus ? OpusFields(in["fields"]) : in["fields"];
    for (const auto &[name, values] : expected.items()) {
        EXPECT_EQ(out["fields"].value(name, nlohmann::json()), values) << name;
    }
    EXPECT_EQ(out["fields"].size(), expected.size()) << out["fields"];
    EXPECT_EQ(out["pictures"], ExpectedPictures(in["pictures"], target));
    EXPECT_EQ(out["id3"], target.pszId3 != nullptr ? nlohmann::json(target.pszId3) : nlohmann::json());
}

INSTANTIATE_TEST_SUITE_P(Library, QuarnelTagCarry,
                         testing::Combine(testing::ValuesIn(kSources), testing::ValuesIn(kTargets)), CaseName);

// `quarnel info --json` tells every field and picture that mutagen reads.
TEST(QuarnelTagCarry, InfoListsEveryFieldAndPicture)
{
    for (const CSourceCase &source : kSources) {
        CTempFolder dir;
        const std::string folder = dir.Path().string();
        const std::string input =
            MakeTaggedLibraryFile(folder, source.pszKind, std::string("in") + source.pszExtension);
        const CQuarnelRun run = RunQuarnel({"info", "--json", input}, folder);
        ASSERT_EQ(run.nExitCode, 0) << run.err;
        const nlohmann::json info = nlohmann::json::parse(run.out);
        EXPECT_EQ(info["fields"], TaggedLibraryFields(folder)) << source.pszKind;
        const nlohmann::json in = ReadTagsWithMutagen(dir.File(input), folder);
        ASSERT_EQ(info["pictures"].size(), in["pictures"].size()) << source.pszKind;
        for (size_t i = 0; i < in["pictures"].size(); ++i) {
            const nlohmann::json &expected = in["pictures"][i];
            const nlohmann::json &shown = info["pictures"][i];
            const int nType = expected["type"].is_null() ? (i == 0 ? kFrontCover : 0) : expected["type"].get<int>();
            EXPECT_EQ(shown["type"], nType) << source.pszKind << " picture " << i;
            EXPECT_EQ(shown["mime"], expected["mime"]) << source.pszKind << " picture " << i;
            EXPECT_EQ(shown["bytes"], expected["bytes"]) << source.pszKind << " picture " << i;
            EXPECT_EQ(shown["description"], expected["description"]) << source.pszKind << " picture " << i;
        }
    }
}

} // namespace
