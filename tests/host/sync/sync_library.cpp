/*
 * Builds the music tree that sync tests run on, and reads back what a run did. The CSyncLibrary
 * constructor writes tagged FLAC files, side files and two lossy tracks below src; AudioSources
 * and SyncedSources describe the same tree as lists, so they have to change together with it.
 * FilesBelow takes a snapshot that can be compared with a later one, while InputsOf and
 * InputsWithAction draw their sets from the report lines JsonLines parses.
 */
#include "sync_library.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <taglib/fileref.h>
#include <taglib/tpropertymap.h>

#include <fstream>
#include <sstream>

#include "tests/host/test_audio.h"

namespace fs = std::filesystem;

namespace {

void WriteText(const fs::path &path, const std::string &text)
{
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

// A 16-bit WAVE tone for the lossy encoders.
void WriteWave(const fs::path &path, int64_t nFrames)
{
    WriteSoundFile(path.string(), {44100, 2, SF_FORMAT_WAV | SF_FORMAT_PCM_16, MakeTone(44100, 2, nFrames, 16), {}});
}

} // namespace

// The ASSERT macros return from this function only, so after a failure the caller carries on with
// its next file.
void WriteTaggedFlac(const fs::path &path, int64_t nFrames, const CTagFields &fields, int nPitch)
{
    fs::create_directories(path.parent_path());
    // nPitch scales just the rate given to MakeTone: 3 gives 132300, while the file is still
    // written as 44100 Hz.
    std::vector<int32_t> samples = MakeTone(44100 * nPitch, 2, nFrames, 16);
    WriteSoundFile(path.string(), {44100, 2, SF_FORMAT_FLAC | SF_FORMAT_PCM_16, samples, {}});
    // The audio is written in full before TagLib opens the file; false skips reading the audio
    // properties, which tagging doesn't need.
    TagLib::FileRef file(path.c_str(), false);
    ASSERT_FALSE(file.isNull()) << path;
    TagLib::PropertyMap map;
    for (const auto &[name, value] : fields) {
        map.insert(name, TagLib::String(value, TagLib::String::UTF8));
    }
    file.file()->setProperties(map);
    ASSERT_TRUE(file.save()) << path;
}

CSyncLibrary::CSyncLibrary(const fs::path &folder) : m_folder(folder)
{
    const fs::path src = Src();
    const auto track = [](const char *pszArtist, const char *pszAlbum, const char *pszTitle, const char *pszTrack) {
        return CTagFields{{"ARTIST", pszArtist},
                          {"ALBUM", pszAlbum},
                          {"TITLE", pszTitle},
                          {"TRACKNUMBER", pszTrack},
                          {"DATE", "2021-03-04"}};
    };
    // Frame counts rise by 1000 and the pitch by 1 from track to track, so no two FLAC files share
    // a length. 22050 frames are half a second.
    WriteTaggedFlac(src / "Album One/01.flac", 22050, track("Ann", "First", "Morning", "1"), 1);
    WriteTaggedFlac(src / "Album One/02.flac", 23050, track("Ann", "First", "Noon", "2"), 2);
    WriteTaggedFlac(src / "Album Two/01.flac", 24050, track("Bob", "Second", "Evening", "1"), 3);
    WriteTaggedFlac(src / "Album Two/02.flac", 25050, track("Bob", "Second", "Night", "2"), 4);
    CTagFields hit = track("Cid", "Best * <Live>", "Hit", "1");
    // The characters that are awkward in file names sit in two fields: '/' in ALBUMARTIST, and
    // '*', '<' and '>' in ALBUM, the second argument of track.
    hit["ALBUMARTIST"] = "AC/DC & Friends";
    WriteTaggedFlac(src / "Various/01.flac", 26050, hit, 5);
    WriteText(src / "Album One/cover.jpg", std::string("\xFF\xD8\xFF\xE0", 4) + std::string(300, 'j'));
    WriteText(src / "Album One/booklet.pdf", "%PDF-1.4\n% booklet\n");
    // Matches neither pattern of kShardedSyncOptions, so SyncedSources leaves it out.
    WriteText(src / "Album One/notes.txt", "liner notes\n");
    // 404 bytes against 304 for the first cover, with other filler, so the two covers cannot be
    // mistaken for each other.
    WriteText(src / "Album Two/cover.jpg", std::string("\xFF\xD8\xFF\xE0", 4) + std::string(400, 'k'));
    // Lies beside src, not in it, so it is never part of the library; both encoders read it before
    // it is removed at the end.
    WriteWave(m_folder / ".tone.wav", 30000);
    fs::create_directories(src / "Lossy");
    const std::string tone = ShellQuote((m_folder / ".tone.wav").string());
    const CQuarnelRun mp3 = RunShell("ffmpeg -v error -y -i " + tone + " -c:a libmp3lame -b:a 128k " +
                                         ShellQuote((src / "Lossy/song.mp3").string()),
                                     Folder());
    // EXPECT and not ASSERT, since a fatal assertion cannot return from a constructor. After a
    // failed encoder the rest still runs, including the removal of the tone.
    EXPECT_EQ(mp3.nExitCode, 0) << mp3.err;
    const CQuarnelRun opus =
        RunShell("opusenc --quiet " + tone + " " + ShellQuote((src / "Lossy/voice.opus").string()), Folder());
    EXPECT_EQ(opus.nExitCode, 0) << opus.err;
    fs::remove(m_folder / ".tone.wav");
}

const std::vector<std::string> &CSyncLibrary::AudioSources()
{
    static const std::vector<std::string> sources = {"Album One/01.flac", "Album One/02.flac", "Album Two/01.flac",
                                                     "Album Two/02.flac", "Various/01.flac",   "Lossy/song.mp3",
                                                     "Lossy/voice.opus"};
    return sources;
}

// Seven audio files and three copied ones make ten entries. In a multiset an input reported twice
// differs from one reported once.
std::multiset<std::string> CSyncLibrary::SyncedSources()
{
    std::multiset<std::string> sources;
    for (const std::string &source : AudioSources()) {
        sources.insert("src/" + source);
    }
    for (const char *pszCopy : {"src/Album One/cover.jpg", "src/Album One/booklet.pdf", "src/Album Two/cover.jpg"}) {
        sources.insert(pszCopy);
    }
    return sources;
}

std::map<std::string, CFileIdentity> FilesBelow(const fs::path &folder)
{
    std::map<std::string, CFileIdentity> files;
    std::error_code error;
    // The error_code forms end the walk instead of throwing, so a folder that doesn't exist yet
    // gives an empty map.
    for (auto it = fs::recursive_directory_iterator(folder, error); !error && it != fs::recursive_directory_iterator();
         it.increment(error)) {
        if (it->path().filename() == ".quarnel") {
            // Has to come before the increment that continue leads to, or the walk would descend
            // into the folder.
            it.disable_recursion_pending();
            continue;
        }
        struct stat info {};
        if (it->is_regular_file() && stat(it->path().c_str(), &info) == 0) {
            // A file replaced by a new one of the same name is told apart by its inode, one
            // rewritten in place by its time. 1 s and 5 ns become 1000000005; the cast makes the
            // product 64 bits wide.
            files[it->path().lexically_relative(folder).string()] = {
                info.st_ino, static_cast<int64_t>(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec};
        }
    }
    return files;
}

std::vector<nlohmann::json> JsonLines(const std::string &out)
{
    std::vector<nlohmann::json> lines;
    std::istringstream in(out);
    for (std::string line; std::getline(in, line);) {
        // parse throws on a line that isn't JSON, an empty one included, so stray text on the
        // output fails the test.
        lines.push_back(nlohmann::json::parse(line));
    }
    return lines;
}

std::multiset<std::string> InputsWithAction(const std::string &out, const std::string &action)
{
    std::multiset<std::string> inputs;
    for (const nlohmann::json &line : JsonLines(out)) {
        // A line without an action counts as "" and is passed over; the input has no such default
        // and must be a string.
        if (line.value("action", "") == action) {
            inputs.insert(line["input"].get<std::string>());
        }
    }
    return inputs;
}

std::multiset<std::string> InputsOf(const std::string &out)
{
    std::multiset<std::string> inputs;
    for (const nlohmann::json &line : JsonLines(out)) {
        inputs.insert(line["input"].get<std::string>());
    }
    return inputs;
}
