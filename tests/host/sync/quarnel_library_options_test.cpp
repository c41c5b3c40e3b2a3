// The library options of convert -o DIR: several folders keep their names,
// one folder's files go straight into DIR, DIR inside an input is never
// walked, --shard parts cover every input once, --files-from lists inputs,
// and --name with --portable-names names outputs from tags.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "sync_library.h"
#include "tests/host/metadata_files.h"
#include "tests/support/temp_folder.h"

namespace {

namespace fs = std::filesystem;

// The paths are relative to folder, as in "sub/02.wav", so a test can state the whole tree as one
// set, and an unexpected file fails it as much as a missing one.
std::set<std::string> FileNames(const fs::path &folder)
{
    std::set<std::string> names;
    for (const auto &[path, identity] : FilesBelow(folder)) {
        names.insert(path);
    }
    return names;
}

// Both folders hold an 01.flac, so dropping the folder names would make two outputs collide. The
// tags are awkward as file names: a slash in "x/y", a question mark, and CON, a reserved device
// name on Windows.
class QuarnelLibraryOptions : public testing::Test {
protected:
    QuarnelLibraryOptions()
    {
        WriteTaggedFlac(m_folder.Path() / "A/01.flac", 4410, {{"TITLE", "One"}, {"ARTIST", "x/y"}}, 1);
        WriteTaggedFlac(m_folder.Path() / "A/sub/02.flac", 4410, {{"TITLE", "Two?"}, {"ARTIST", "x/y"}}, 2);
        WriteTaggedFlac(m_folder.Path() / "B/01.flac", 4410, {{"TITLE", "Three"}, {"ARTIST", "CON"}}, 3);
    }

    CQuarnelRun Convert(const std::vector<std::string> &args) const
    {
        std::vector<std::string> all = {"convert", "-q", "-f", "wav"};
        all.insert(all.end(), args.begin(), args.end());
        return RunQuarnel(all, m_folder.Path().string());
    }

    CTempFolder m_folder;
};

TEST_F(QuarnelLibraryOptions, SeveralFoldersKeepTheirNamesAndOneGoesStraightIn)
{
    // One folder is given with a trailing slash and one without; both keep their names.
    const CQuarnelRun two = Convert({"-o", "two", "A/", "B"});
    ASSERT_EQ(two.nExitCode, 0) << two.err;
    EXPECT_EQ(FileNames(m_folder.Path() / "two"), (std::set<std::string>{"A/01.wav", "A/sub/02.wav", "B/01.wav"}));
    const CQuarnelRun one = Convert({"-o", "one", "A/"});
    ASSERT_EQ(one.nExitCode, 0) << one.err;
    EXPECT_EQ(FileNames(m_folder.Path() / "one"), (std::set<std::string>{"01.wav", "sub/02.wav"}));
}

TEST_F(QuarnelLibraryOptions, AnOutputFolderInsideTheInputIsNeverWalked)
{
    // From the second run on, A/wav already holds outputs. If it were walked, wav/01.wav would
    // appear inside it. Those runs also meet their own earlier outputs, hence -y.
    for (int run = 0; run < 3; ++run) {
        const CQuarnelRun converted = Convert({"-y", "-o", "A/wav", "A"});
        ASSERT_EQ(converted.nExitCode, 0) << converted.err;
    }
    EXPECT_EQ(FileNames(m_folder.Path() / "A/wav"), (std::set<std::string>{"01.wav", "sub/02.wav"}));
}

TEST_F(QuarnelLibraryOptions, ShardsTakeEveryInputOnceAndListsNameInputs)
{
    for (int n = 0; n < 12; ++n) {
        WriteTaggedFlac(m_folder.Path() / "many" / (std::to_string(n) + ".flac"), 441, {}, 1);
    }
    // A multiset keeps repeats. Twelve entries alone could hide one input taken twice and another
    // missed; twelve distinct names as well rule that out.
    std::multiset<std::string> taken;
    for (int k = 1; k <= 3; ++k) {
        const CQuarnelRun part =
            RunQuarnel({"convert", "--json", "-f", "wav", "--shard", std::to_string(k) + "/3", "-o", "parts", "many"},
                       m_folder.Path().string());
        ASSERT_EQ(part.nExitCode, 0) << part.err;
        for (const nlohmann::json &line : JsonLines(part.out)) {
            taken.insert(line["input"].get<std::string>());
        }
    }
    EXPECT_EQ(taken.size(), 12u);
    EXPECT_EQ(std::set<std::string>(taken.begin(), taken.end()).size(), 12u) << "an input in two parts";

    // The length is given because the text holds NUL separators, at which a plain literal would
    // end: 13 characters and a NUL, then B and a NUL, make 16. The temporary stream closes at the
    // end of the statement, so the list is on disk before the run.
    std::ofstream(m_folder.Path() / "list", std::ios::binary) << std::string("A/sub/02.flac\0B\0", 16);
    const CQuarnelRun listed = Convert({"-0", "--files-from", "list", "-o", "listed"});
    ASSERT_EQ(listed.nExitCode, 0) << listed.err;
    // A listed file lands under its bare name, without A/sub, and the one listed folder goes
    // straight in.
    EXPECT_EQ(FileNames(m_folder.Path() / "listed"), (std::set<std::string>{"02.wav", "01.wav"}));
}

TEST_F(QuarnelLibraryOptions, NamesFromTagsStayInsideTheFolderAndArePortable)
{
    const CQuarnelRun named = Convert({"--name", "{artist}/{title}", "--portable-names", "-o", "named", "A", "B"});
    ASSERT_EQ(named.nExitCode, 0) << named.err;
    // The slash inside the artist tag becomes a dash and opens no folder; only the slash of the
    // pattern does.
    EXPECT_EQ(FileNames(m_folder.Path() / "named"),
              (std::set<std::string>{"x-y/One.wav", "x-y/Two_.wav", "CON_/Three.wav"}));
    // Both files in A have the artist x/y, so both ask for x-y.wav: the first keeps it and the
    // second is refused by name.
    const CQuarnelRun collided = Convert({"--name", "{artist}", "-o", "collided", "A"});
    EXPECT_EQ(collided.nExitCode, 1);
    EXPECT_NE(collided.err.find("A/sub/02.flac: not converted: collided/x-y.wav is already the output of A/01.flac"),
              std::string::npos)
        << collided.err;
    const CQuarnelRun numbered = Convert({"--name", "{artist}", "--rename-collisions", "-o", "numbered", "A"});
    ASSERT_EQ(numbered.nExitCode, 0) << numbered.err;
    EXPECT_EQ(FileNames(m_folder.Path() / "numbered"), (std::set<std::string>{"x-y.wav", "x-y (2).wav"}));
}

} // namespace
