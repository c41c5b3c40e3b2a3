// quarnel sync end to end: a library mirrored into Opus, kept in step run
// after run (nothing touched when nothing changed, one changed source redone
// alone, removed sources' outputs removed with --delete while files put in DST
// by hand stay, new settings redoing the outputs), same-format sources copied
// byte for byte, lossy sources skipped on request, names from tags.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "sync_library.h"
#include "tests/host/metadata_files.h"
#include "tests/support/temp_folder.h"

namespace {

namespace fs = std::filesystem;

// Holds no folders: src and dst are added after any further options.
const std::vector<std::string> kSyncToOpus = {"sync", "--json", "-f", "opus", "--copy", "*.jpg,*.pdf"};

// args is taken by value, so kSyncToOpus and the other lists passed in stay as they are and calls
// can be nested.
std::vector<std::string> With(std::vector<std::string> args, const std::vector<std::string> &more)
{
    args.insert(args.end(), more.begin(), more.end());
    return args;
}

// OpusHead opens the Opus identification header, so this looks at the content; a file of another
// format that is merely named .opus does not pass.
bool IsOggOpus(const fs::path &path) { return ReadFileBytes(path.string()).find("OpusHead") != std::string::npos; }

std::set<std::string> Keys(const std::map<std::string, CFileIdentity> &files)
{
    std::set<std::string> keys;
    for (const auto &[path, identity] : files) {
        keys.insert(path);
    }
    return keys;
}

// Each test gets a fresh library in a folder of its own. m_folder has to be declared before
// m_library, which is built from its path and must not outlive it.
class QuarnelSync : public testing::Test {
protected:
    QuarnelSync() : m_library(m_folder.Path()) {}

    // Puts the options of a test between the common ones and the two folders, and runs in the
    // library's folder, so messages and JSON lines name files as src/... and dst/...
    CQuarnelRun Sync(const std::vector<std::string> &more = {}) const
    {
        return RunQuarnel(With(With(kSyncToOpus, more), {"src", "dst"}), m_library.Folder());
    }

    fs::path Dst() const { return m_library.Dst(); }

    CTempFolder m_folder;
    CSyncLibrary m_library;
};

TEST_F(QuarnelSync, FirstSyncMirrorsTheLibraryAndASecondOneTouchesNothing)
{
    const CQuarnelRun first = Sync();
    ASSERT_EQ(first.nExitCode, 0) << first.err;
    // Ten outputs: five from FLAC and one from MP3 are converted; two covers, a booklet and a file
    // that is Opus already are copied. The later "10 up to date" counts these same ten.
    const std::set<std::string> expected = {
        "Album One/01.opus", "Album One/02.opus",   "Album One/cover.jpg", "Album One/booklet.pdf", "Album Two/01.opus",
        "Album Two/02.opus", "Album Two/cover.jpg", "Various/01.opus",     "Lossy/song.opus",       "Lossy/voice.opus"};
    EXPECT_EQ(Keys(FilesBelow(Dst())), expected) << first.err;
    for (const char *output : {"Album One/01.opus", "Various/01.opus", "Lossy/song.opus"}) {
        EXPECT_TRUE(IsOggOpus(Dst() / output)) << output;
    }
    // voice.opus is in the output format already, so it has to arrive byte for byte and not be
    // encoded a second time.
    EXPECT_EQ(ReadFileBytes((Dst() / "Lossy/voice.opus").string()),
              ReadFileBytes((m_library.Src() / "Lossy/voice.opus").string()));
    EXPECT_EQ(ReadFileBytes((Dst() / "Album One/cover.jpg").string()),
              ReadFileBytes((m_library.Src() / "Album One/cover.jpg").string()));
    EXPECT_EQ(InputsWithAction(first.out, "converted").count("src/Lossy/song.mp3"), 1u) << first.out;
    EXPECT_EQ(InputsWithAction(first.out, "copied"),
              (std::multiset<std::string>{"src/Album One/booklet.pdf", "src/Album One/cover.jpg",
                                          "src/Album Two/cover.jpg", "src/Lossy/voice.opus"}));
    // Only song.mp3 counts here: copying voice.opus turns nothing from one lossy format into
    // another.
    EXPECT_NE(first.err.find("lossy sources to another lossy format: 1 converted"), std::string::npos) << first.err;

    const auto before = FilesBelow(Dst());
    const CQuarnelRun second = Sync();
    ASSERT_EQ(second.nExitCode, 0) << second.err;
    // A source that is up to date gets no JSON line, so a run with nothing to do prints nothing on
    // stdout.
    EXPECT_EQ(second.out, "");
    EXPECT_NE(second.err.find("10 up to date, nothing to do"), std::string::npos) << second.err;
    // The maps hold an identity for each path, so this compares more than the names.
    EXPECT_EQ(FilesBelow(Dst()), before);
}

TEST_F(QuarnelSync, OnlyWhatChangedIsMadeAgain)
{
    ASSERT_EQ(Sync().nExitCode, 0);
    // Rewrites the one source that has really changed, with another title and other audio
    // arguments.
    WriteTaggedFlac(m_library.Src() / "Album Two/01.flac", 30000, {{"TITLE", "Evening (new mix)"}}, 7);
    // A source touched but unchanged is compared by content and left alone.
    fs::last_write_time(m_library.Src() / "Album One/02.flac", fs::file_time_type::clock::now());
    // Taken after both sources were touched but before the sync, so the differences found later
    // are the sync's own work.
    const auto before = FilesBelow(Dst());

    const CQuarnelRun changed = Sync();
    ASSERT_EQ(changed.nExitCode, 0) << changed.err;
    EXPECT_EQ(InputsWithAction(changed.out, "converted"), std::multiset<std::string>{"src/Album Two/01.flac"});
    EXPECT_EQ(JsonLines(changed.out).size(), 1u) << changed.out;
    auto after = FilesBelow(Dst());
    EXPECT_NE(after["Album Two/01.opus"], before.at("Album Two/01.opus"));
    // The old identity is put back for the one output that should differ; the comparison of the
    // whole maps then covers all the others at once, added and removed files included.
    after["Album Two/01.opus"] = before.at("Album Two/01.opus");
    EXPECT_EQ(after, before);

    const CQuarnelRun settings = Sync({"--bitrate", "96k"});
    ASSERT_EQ(settings.nExitCode, 0) << settings.err;
    // Six again: the five FLAC files and song.mp3. The bit rate is part of what an output was made
    // with, so new settings redo it although its source is the same.
    EXPECT_EQ(InputsWithAction(settings.out, "converted").size(), 6u) << settings.out;
    // voice.opus is taken again as well, though it is only copied, while the covers and the
    // booklet are left alone.
    EXPECT_EQ(InputsWithAction(settings.out, "copied"), std::multiset<std::string>{"src/Lossy/voice.opus"})
        << "the covers' settings did not change";
}

TEST_F(QuarnelSync, DeleteRemovesWhatSyncMadeOfGoneSourcesAndNothingElse)
{
    ASSERT_EQ(Sync().nExitCode, 0);
    // One file of the user's lies in an album that loses a track and one at the top of dst, so
    // both places where a clean-up could go too far are covered.
    std::ofstream(Dst() / "Album Two/mine.txt") << "put here by hand\n";
    std::ofstream(Dst() / "playlist.m3u") << "Album One/01.opus\n";
    // One source goes from an album that keeps another, and one goes with its whole folder; the
    // two cases differ in what happens to the output folder.
    fs::remove(m_library.Src() / "Album Two/02.flac");
    fs::remove_all(m_library.Src() / "Various");

    // Without --delete a vanished source is no error, and its output stays.
    const CQuarnelRun kept = Sync();
    ASSERT_EQ(kept.nExitCode, 0) << kept.err;
    EXPECT_TRUE(fs::exists(Dst() / "Album Two/02.opus")) << "removed without --delete";

    // The dry run says what would go and why but leaves the file, so the real run after it still
    // has both outputs to remove.
    const CQuarnelRun dry = Sync({"--delete", "--dry-run"});
    ASSERT_EQ(dry.nExitCode, 0) << dry.err;
    EXPECT_NE(dry.err.find("would remove dst/Album Two/02.opus (its source src/Album Two/02.flac is gone)"),
              std::string::npos)
        << dry.err;
    EXPECT_TRUE(fs::exists(Dst() / "Album Two/02.opus"));

    const CQuarnelRun removed = Sync({"--delete"});
    ASSERT_EQ(removed.nExitCode, 0) << removed.err;
    // A deletion is reported under the name of the vanished source, not under that of the output
    // removed.
    EXPECT_EQ(InputsWithAction(removed.out, "deleted"),
              (std::multiset<std::string>{"src/Album Two/02.flac", "src/Various/01.flac"}));
    EXPECT_FALSE(fs::exists(Dst() / "Album Two/02.opus"));
    // Various held a single output and goes once that is removed; Album Two stays, as it still
    // holds 01.opus and mine.txt.
    EXPECT_FALSE(fs::exists(Dst() / "Various")) << "a folder left empty stays";
    EXPECT_TRUE(fs::exists(Dst() / "Album Two/mine.txt"));
    EXPECT_TRUE(fs::exists(Dst() / "playlist.m3u"));
    EXPECT_TRUE(fs::exists(Dst() / "Album Two/01.opus"));
}

TEST_F(QuarnelSync, AFileSyncDidNotMakeIsNeverReplaced)
{
    // The file is put there before the first sync, so no run has a record of having made it.
    fs::create_directories(Dst() / "Album One");
    std::ofstream(Dst() / "Album One/01.opus") << "my own file\n";
    const CQuarnelRun run = Sync();
    // The one blocked output makes the exit code 1, but it does not stop the run: 02.opus of the
    // same album is still made.
    EXPECT_EQ(run.nExitCode, 1) << run.err;
    EXPECT_EQ(ReadFileBytes((Dst() / "Album One/01.opus").string()), "my own file\n");
    EXPECT_NE(run.err.find("dst/Album One/01.opus is in the way of src/Album One/01.flac's output: quarnel sync did "
                           "not make it"),
              std::string::npos)
        << run.err;
    EXPECT_TRUE(IsOggOpus(Dst() / "Album One/02.opus")) << "the others are synced";
}

TEST_F(QuarnelSync, LossySourcesCanBeSkippedOrCopiedAsTheyAre)
{
    // The rule is for conversions from one lossy format to another, so it leaves out song.mp3 but
    // not voice.opus.
    const CQuarnelRun skipped = Sync({"--lossy-source", "skip"});
    ASSERT_EQ(skipped.nExitCode, 0) << skipped.err;
    EXPECT_FALSE(fs::exists(Dst() / "Lossy/song.opus"));
    EXPECT_EQ(InputsWithAction(skipped.out, "skipped"), std::multiset<std::string>{"src/Lossy/song.mp3"});
    EXPECT_NE(skipped.err.find("0 converted, 0 copied as they are, 1 skipped"), std::string::npos) << skipped.err;
    EXPECT_TRUE(fs::exists(Dst() / "Lossy/voice.opus")) << "a source in the output format is no lossy conversion";

    // Runs on the dst of the skipping sync. Only song.mp3 is still to do, and it keeps its own
    // extension; voice.opus was copied by the first run and is not listed again.
    const CQuarnelRun copied = Sync({"--lossy-source", "copy"});
    ASSERT_EQ(copied.nExitCode, 0) << copied.err;
    EXPECT_EQ(ReadFileBytes((Dst() / "Lossy/song.mp3").string()),
              ReadFileBytes((m_library.Src() / "Lossy/song.mp3").string()));
    EXPECT_EQ(InputsWithAction(copied.out, "copied"), std::multiset<std::string>{"src/Lossy/song.mp3"});
}

TEST_F(QuarnelSync, ReencodeConvertsASourceInTheOutputFormat)
{
    ASSERT_EQ(Sync().nExitCode, 0);
    // The other outputs were encoded with these settings already, so --reencode changes the
    // treatment of voice.opus alone.
    const CQuarnelRun run = Sync({"--reencode"});
    ASSERT_EQ(run.nExitCode, 0) << run.err;
    EXPECT_EQ(InputsWithAction(run.out, "converted"), std::multiset<std::string>{"src/Lossy/voice.opus"});
    // Differing bytes show that the earlier copy was replaced by a new encoding.
    EXPECT_NE(ReadFileBytes((Dst() / "Lossy/voice.opus").string()),
              ReadFileBytes((m_library.Src() / "Lossy/voice.opus").string()));
}

TEST_F(QuarnelSync, ACopyInTheOutputFormatGetsTheTagsAsked)
{
    const CQuarnelRun run = Sync({"--tag", "comment=for the phone"});
    ASSERT_EQ(run.nExitCode, 0) << run.err;
    // Still reported as copied and not as converted, although the comment field of the output is
    // set.
    EXPECT_EQ(InputsWithAction(run.out, "copied").count("src/Lossy/voice.opus"), 1u) << run.out;
    EXPECT_EQ(TagLibFields((Dst() / "Lossy/voice.opus").string())["comment"], "for the phone");
    EXPECT_EQ(TagLibFields((Dst() / "Album One/01.opus").string())["comment"], "for the phone");
}

TEST_F(QuarnelSync, NamesFromTagsArePortableAndCopiesGoBesideTheirAlbum)
{
    // A bar in the pattern gives a second tag to use when the first is missing, and :02 pads the
    // track number, so track 2 becomes 02.
    const CQuarnelRun run = RunQuarnel({"sync", "-f", "flac", "--copy", "*.jpg", "--portable-names", "--name",
                                        "{albumartist|artist}/{album} ({year})/{track:02} {title}", "src", "dst"},
                                       m_library.Folder());
    ASSERT_EQ(run.nExitCode, 0) << run.err;
    const fs::path dst = Dst();
    EXPECT_TRUE(fs::exists(dst / "AC-DC & Friends/Best _ _Live_ (2021)/01 Hit.flac")) << run.err;
    EXPECT_TRUE(fs::exists(dst / "Ann/First (2021)/02 Noon.flac"));
    // A cover has no tags to be named from; it goes to the folder that the tracks beside it in src
    // were given, here from Album One to Ann/First (2021).
    EXPECT_TRUE(fs::exists(dst / "Ann/First (2021)/cover.jpg"));
    EXPECT_TRUE(fs::exists(dst / "Bob/Second (2021)/cover.jpg"));
    EXPECT_EQ(ReadFileBytes((dst / "Ann/First (2021)/01 Morning.flac").string()),
              ReadFileBytes((m_library.Src() / "Album One/01.flac").string()))
        << "FLAC to FLAC is a copy";

    // A new title renames the output: the old name goes once the new one is there.
    WriteTaggedFlac(
        m_library.Src() / "Album One/02.flac", 23050,
        {{"ARTIST", "Ann"}, {"ALBUM", "First"}, {"TITLE", "High Noon"}, {"TRACKNUMBER", "2"}, {"DATE", "2021"}}, 2);
    // The same pattern and options again, so the new title is the only reason for a different
    // name.
    const CQuarnelRun renamed = RunQuarnel({"sync", "-f", "flac", "--copy", "*.jpg", "--portable-names", "--name",
                                            "{albumartist|artist}/{album} ({year})/{track:02} {title}", "src", "dst"},
                                           m_library.Folder());
    ASSERT_EQ(renamed.nExitCode, 0) << renamed.err;
    EXPECT_TRUE(fs::exists(dst / "Ann/First (2021)/02 High Noon.flac"));
    // The old name goes although --delete is not given: its source still exists and has only moved
    // to another output.
    EXPECT_FALSE(fs::exists(dst / "Ann/First (2021)/02 Noon.flac"));
}

TEST_F(QuarnelSync, TwoSourcesNamedAlikeAreBothNamedOrNumbered)
{
    // The pattern has no track or title, so both tracks of Album One ask for First.flac.
    const std::vector<std::string> byAlbum = {"sync", "-f", "flac", "--name", "{album}", "src", "dst"};
    // The first source gets the name; the second is left out with a message naming both, and the
    // exit code is 1.
    const CQuarnelRun collided = RunQuarnel(byAlbum, m_library.Folder());
    EXPECT_EQ(collided.nExitCode, 1);
    EXPECT_NE(collided.err.find("src/Album One/02.flac: not synced: dst/First.flac is already the output of "
                                "src/Album One/01.flac"),
              std::string::npos)
        << collided.err;
    // This run starts from the dst of the collided one, where First.flac is already made; the
    // second track now gets the (2).
    const CQuarnelRun numbered = RunQuarnel(With(byAlbum, {"--rename-collisions"}), m_library.Folder());
    EXPECT_EQ(numbered.nExitCode, 0) << numbered.err;
    EXPECT_TRUE(fs::exists(Dst() / "First.flac"));
    EXPECT_TRUE(fs::exists(Dst() / "First (2).flac"));
}

TEST_F(QuarnelSync, ADstInsideSrcIsNeverTakenForSources)
{
    // The first run creates src/opus; the second and third find it full of Opus files inside their
    // own source folder. Taken for sources, those would be copied to src/opus/opus.
    for (int run = 0; run < 3; ++run) {
        const CQuarnelRun synced = RunQuarnel({"sync", "-f", "opus", "src", "src/opus"}, m_library.Folder());
        ASSERT_EQ(synced.nExitCode, 0) << synced.err;
    }
    EXPECT_TRUE(fs::exists(m_library.Src() / "opus/Album One/01.opus"));
    EXPECT_FALSE(fs::exists(m_library.Src() / "opus/opus"));
}

} // namespace
