// The file identifier of the formats that store one: written as --file-id
// gives it, and kept when the tags are written; without it none. Identical
// runs give byte-identical files.
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>

#include "tests/support/case_name.h"
#include "tests/support/temp_folder.h"
#include "metadata_files.h"
#include "quarnel_process.h"
#include "test_audio.h"

namespace {

namespace fs = std::filesystem;

const char *const kGivenId = "00112233445566778899AABBCCDDEEFF01234567";

struct IdCase {
    const char *pszName; // the output's extension, also -f
};

const IdCase kIdCases[] = {{"ogg"}, {"opus"}, {"m4a"}, {"aac"}};

// The identifier as ffprobe shows it (a format or a stream tag), or empty.
std::string StoredId(const fs::path &path, const std::string &folder)
{
    const CQuarnelRun probe = RunShell("ffprobe -v error -show_entries format_tags=QUARNEL_FILE_ID:stream_tags="
                                       "QUARNEL_FILE_ID -of default=nw=1:nk=1 " +
                                           ShellQuote(path.string()),
                                       folder);
    return probe.out.substr(0, probe.out.find('\n'));
}

class QuarnelFileId : public testing::TestWithParam<IdCase> {
protected:
    void SetUp() override
    {
        fs::create_directory(m_dir.Path() / "in");
        WriteSoundFile(m_dir.File("in/a.wav"),
                       {44100, 2, SF_FORMAT_WAV | SF_FORMAT_PCM_16, MakeTone(44100, 2, 30000, 16), {}});
        WriteSoundFile(m_dir.File("in/b.wav"),
                       {44100, 2, SF_FORMAT_WAV | SF_FORMAT_PCM_24, MakeTone(44100, 2, 20000, 24), {}});
    }

    // Converts in/ into out/ with the options; the output of in/a.wav.
    fs::path Convert(const std::string &out, std::vector<std::string> options)
    {
        std::vector<std::string> args = {"convert", "-q", "-j", "2", "-f", GetParam().pszName, "-o", out, "in"};
        args.insert(args.end(), options.begin(), options.end());
        const CQuarnelRun run = RunQuarnel(args, Folder());
        EXPECT_EQ(run.nExitCode, 0) << run.err;
        return m_dir.Path() / out / (std::string("a.") + GetParam().pszName);
    }

    std::string Folder() const { return m_dir.Path().string(); }

    CTempFolder m_dir;
};

TEST_P(QuarnelFileId, IdenticalRunsGiveIdenticalFiles)
{
    for (const std::vector<std::string> &options : {std::vector<std::string>{}, {"--no-tags"}}) {
        const std::string runs = options.empty() ? "tagged" : "untagged";
        Convert(runs + "-first", options);
        Convert(runs + "-second", options);
        for (const char *pszInput : {"a.", "b."}) {
            const std::string name = pszInput + std::string(GetParam().pszName);
            const std::string first = ReadFileBytes(m_dir.File(runs + "-first/" + name));
            EXPECT_FALSE(first.empty()) << runs << " " << name;
            EXPECT_EQ(first, ReadFileBytes(m_dir.File(runs + "-second/" + name))) << runs << " " << name;
        }
    }
}

TEST_P(QuarnelFileId, StoredOnlyWhenGiven)
{
    EXPECT_EQ(StoredId(Convert("given", {"--file-id", kGivenId}), Folder()), kGivenId);
    EXPECT_EQ(StoredId(Convert("tagged", {"--file-id", kGivenId, "--tag", "title=T"}), Folder()), kGivenId);
    EXPECT_EQ(StoredId(Convert("untagged", {"--no-tags"}), Folder()), "");
    EXPECT_EQ(StoredId(Convert("untagged-given", {"--no-tags", "--file-id", kGivenId}), Folder()), kGivenId);
    EXPECT_EQ(StoredId(Convert("plain", {}), Folder()), "");
}

INSTANTIATE_TEST_SUITE_P(Formats, QuarnelFileId, testing::ValuesIn(kIdCases), CaseName());

// An embedder's value of the bundled MPEG-4 writer: the component makes an
// identifier of its own for none, so quarnel hands it one derived from the
// input and the settings, and takes it out again under --no-tags.
TEST(QuarnelComponentFileId, DerivedFromTheConversionForTheMpeg4Writer)
{
    CTempFolder dir;
    const std::string folder = dir.Path().string();
    WriteSoundFile(dir.File("a.wav"), {44100, 2, SF_FORMAT_WAV | SF_FORMAT_PCM_16, MakeTone(44100, 2, 30000, 16), {}});
    WriteSoundFile(dir.File("b.wav"), {44100, 2, SF_FORMAT_WAV | SF_FORMAT_PCM_16, MakeTone(44100, 2, 20000, 16), {}});
    const auto convert = [&folder](const std::string &input, const std::string &output,
                                   std::vector<std::string> options) {
        std::vector<std::string> args = {"convert", "-q", "-f", "0x10040002", input, output};
        args.insert(args.end(), options.begin(), options.end());
        const CQuarnelRun run = RunQuarnel(args, folder);
        EXPECT_EQ(run.nExitCode, 0) << run.err;
        return StoredId(fs::path(folder) / output, folder);
    };
    const std::string first = convert("a.wav", "first.m4a", {});
    EXPECT_TRUE(std::regex_match(first, std::regex("[0-9A-F]{40}"))) << first;
    EXPECT_EQ(convert("a.wav", "second.m4a", {}), first);
    EXPECT_EQ(ReadFileBytes(dir.File("first.m4a")), ReadFileBytes(dir.File("second.m4a")));
    EXPECT_NE(convert("b.wav", "other.m4a", {}), first);
    EXPECT_NE(convert("a.wav", "slower.m4a", {"--bitrate", "96000"}), first);
    EXPECT_EQ(convert("a.wav", "untagged.m4a", {"--no-tags"}), "");
    EXPECT_EQ(convert("a.wav", "given.m4a", {"--file-id", kGivenId}), kGivenId);
}

} // namespace
