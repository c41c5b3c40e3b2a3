// Converting a library: folders walked with their structure kept, files that
// are not audio skipped, one bad file never stopping the others, standard
// output as OUTPUT, and the progress line in a terminal.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "tests/support/temp_folder.h"
#include "quarnel_process.h"
#include "test_audio.h"

namespace {

namespace fs = std::filesystem;

// A path that cannot be opened gives an empty string rather than an error, so callers compare the
// result with content they expect.
std::string ReadBytes(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The temporary stream is flushed and closed at the end of the statement, so the bytes are on disk
// before a quarnel run that follows.
void WriteBytes(const std::string &path, const std::string &bytes) { std::ofstream(path, std::ios::binary) << bytes; }

// The --json lines of a run, by input.
std::map<std::string, nlohmann::json> JsonByInput(const std::string &out)
{
    // Parallel jobs may finish in any order, so the lines are looked up by input path and not by
    // position. A second line for the same input would replace the first, so counts taken from
    // this map are counts of distinct inputs.
    std::map<std::string, nlohmann::json> byInput;
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);) {
        // A line that is not valid JSON makes parse throw, which fails the test: standard output
        // must hold nothing but JSON lines in a --json run.
        const nlohmann::json json = nlohmann::json::parse(line);
        byInput[json["input"].get<std::string>()] = json;
    }
    return byInput;
}

// Searches the whole tree below folder for names containing ".quarnel-", the mark of temporary
// files, so a leftover next to an output is found as well as one at the top.
bool HasTemporaries(const fs::path &folder)
{
    // The iterator does not follow links to folders by default. Without that, music/c/loop, which
    // points back to music, would send the walk round in circles.
    for (const auto &entry : fs::recursive_directory_iterator(folder)) {
        if (entry.path().filename().string().find(".quarnel-") != std::string::npos) {
            return true;
        }
    }
    return false;
}

// music/: 30 good files in nested folders, 4 that fail, 4 that are not audio,
// a link that loops back to its folder and a link to a file.
class CLibrary {
public:
    explicit CLibrary(const CTempFolder &dir) : m_root(dir.Path() / "music")
    {
        const int kFormats[] = {SF_FORMAT_WAV | SF_FORMAT_PCM_16, SF_FORMAT_FLAC | SF_FORMAT_PCM_16,
                                SF_FORMAT_AIFF | SF_FORMAT_PCM_24};
        const char *kExtensions[] = {".wav", ".flac", ".aiff"};
        const char *kFolders[] = {"", "a", "a/b", "c"};
        for (int i = 0; i < 30; ++i) {
            const std::string relative =
                (fs::path(kFolders[i % 4]) / ("track" + std::to_string(i) + kExtensions[i % 3])).string();
            fs::create_directories((m_root / relative).parent_path());
            const int nBits = i % 3 == 2 ? 24 : 16;
            const CSoundData data{
                44100, 1 + i % 2, kFormats[i % 3], MakeTone(44100, 1 + i % 2, 1500 + 37 * i, nBits), {}};
            WriteSoundFile((m_root / relative).string(), data);
            good[fs::path(relative).replace_extension(".flac").string()] = data.samples;
        }
        WriteSoundFile((m_root / "a/nine.wav").string(),
                       {44100, 9, SF_FORMAT_WAV | SF_FORMAT_PCM_16, MakeTone(44100, 9, 1000, 16), {}});
        WriteSoundFile((m_root / "c/ten.wav").string(),
                       {48000, 10, SF_FORMAT_WAV | SF_FORMAT_PCM_16, MakeTone(48000, 10, 1000, 16), {}});
        WriteSoundFile((m_root / "whole.flac").string(),
                       {44100, 2, SF_FORMAT_FLAC | SF_FORMAT_PCM_16, MakeTone(44100, 2, 5 * 44100, 16), {}});
        const std::string whole = ReadBytes((m_root / "whole.flac").string());
        fs::remove(m_root / "whole.flac");
        WriteBytes((m_root / "a/b/cut.flac").string(), whole.substr(0, whole.size() / 2));
        // Both would write a/b/track2.flac: the second one fails.
        WriteSoundFile((m_root / "a/b/track2.wav").string(),
                       {44100, 1, SF_FORMAT_WAV | SF_FORMAT_PCM_16, MakeTone(44100, 1, 1000, 16), {}});
        bad = {"a/nine.flac", "c/ten.flac", "a/b/cut.flac"};
        WriteBytes((m_root / "cover.jpg").string(), std::string("\xFF\xD8\xFF\xE0", 4) + std::string(200, 'j'));
        WriteBytes((m_root / "a/notes.txt").string(), "liner notes\n");
        WriteBytes((m_root / "a/b/empty.wav").string(), "");
        WriteBytes((m_root / "c/playlist.m3u").string(), "track1.flac\n");
        fs::create_directory_symlink("..", m_root / "c" / "loop");
        fs::create_symlink("../a/track1.flac", m_root / "c" / "linked.flac");
        good["c/linked.flac"] = good["a/track1.flac"];
    }

    fs::path m_root;
    std::map<std::string, std::vector<int32_t>> good; // output below out/ -> samples
    std::vector<std::string> bad;                     // outputs that must not exist
};

TEST(QuarnelBatch, FolderTreeIsConvertedWithItsStructureAndBadFilesStopNothing)
{
    CTempFolder dir;
    const CLibrary library(dir);
    const CQuarnelRun run =
        RunQuarnel({"convert", "--json", "-j", "8", "-f", "flac", "-o", "out/flac", "music"}, dir.Path().string());
    EXPECT_EQ(run.nExitCode, 1) << run.err;
    for (const auto &[output, samples] : library.good) {
        EXPECT_EQ(ReadSoundFile(dir.File("out/flac/" + output)).samples, samples) << output;
    }
    for (const std::string &output : library.bad) {
        EXPECT_FALSE(fs::exists(dir.Path() / "out/flac" / output)) << output;
    }
    EXPECT_FALSE(fs::exists(dir.Path() / "out/flac/cover.flac"));
    EXPECT_FALSE(HasTemporaries(dir.Path()));

    const auto results = JsonByInput(run.out);
    std::map<std::string, int> counts;
    for (const auto &[input, json] : results) {
        ++counts[json["result"].get<std::string>()];
    }
    EXPECT_EQ(counts["ok"], 31) << run.out;
    EXPECT_EQ(counts["failed"], 5) << run.out;  // and the empty a/b/empty.wav, which claims to be audio
    EXPECT_EQ(counts["skipped"], 4) << run.out; // three files that are not audio and the looping link
    EXPECT_EQ(results.at("music/cover.jpg")["reason"], "not an audio file");
    EXPECT_EQ(results.at("music/c/loop")["reason"], "a link to a folder, not followed");
    EXPECT_NE(results.at("music/a/nine.wav")["error"].get<std::string>().find("has 9 channels"), std::string::npos);
    EXPECT_NE(run.err.find("failed: music/c/ten.wav: has 10 channels"), std::string::npos) << run.err;
    EXPECT_NE(results.at("music/a/b/track2.wav")["error"].get<std::string>().find("is already the output of "
                                                                                  "music/a/b/track2.aiff"),
              std::string::npos);
    EXPECT_EQ(results.at("music/a/b/empty.wav")["result"], "failed");
    EXPECT_NE(run.err.find("skipped: music/a/notes.txt: not an audio file"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("converted 31 files"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("; 4 skipped, 5 failed"), std::string::npos) << run.err;

    const CQuarnelRun again = RunQuarnel(
        {"convert", "--json", "-n", "-j", "8", "-f", "flac", "-o", "out/flac", "music"}, dir.Path().string());
    EXPECT_EQ(again.nExitCode, 1) << again.err;
    for (const auto &[input, json] : JsonByInput(again.out)) {
        EXPECT_NE(json["result"], "ok") << input;
    }
    EXPECT_NE(again.err.find("converted 0 files"), std::string::npos) << again.err;
    EXPECT_NE(again.err.find("; 35 skipped, 5 failed"), std::string::npos) << again.err;
}

TEST(QuarnelBatch, StandardOutputCarriesTheWholeFile)
{
    CTempFolder dir;
    WriteSoundFile(dir.File("in.flac"),
                   {48000, 2, SF_FORMAT_FLAC | SF_FORMAT_PCM_16, MakeTone(48000, 2, 20000, 16), {}});
    const std::string folder = ShellQuote(dir.Path().string());
    const std::string quarnel = ShellQuote(QUARNEL_EXE);
    for (const char *format : {"wav", "flac"}) {
        const std::string file = std::string("file.") + format;
        ASSERT_EQ(RunQuarnel({"convert", "-q", "-r", "44100", "in.flac", file}, dir.Path().string()).nExitCode, 0);
        const CQuarnelRun piped = RunShell("cd " + folder + " && " + quarnel + " convert -q -r 44100 -f " + format +
                                               " in.flac - | tee piped.bin | sox -t " + format + " - decoded.wav",
                                           dir.Path().string());
        ASSERT_EQ(piped.nExitCode, 0) << piped.err;
        EXPECT_EQ(ReadBytes(dir.File("piped.bin")), ReadBytes(dir.File(file))) << format;
        EXPECT_EQ(ReadSoundFile(dir.File("decoded.wav")).samples, ReadSoundFile(dir.File(file)).samples) << format;
    }
    const CQuarnelRun terminal =
        RunShell("cd " + folder + " && script -qec " + ShellQuote(quarnel + " convert -f wav in.flac -") + " /dev/null",
                 dir.Path().string());
    EXPECT_EQ(terminal.nExitCode, 2);
    EXPECT_NE(terminal.out.find("standard output is a terminal"), std::string::npos) << terminal.out;
    EXPECT_FALSE(HasTemporaries(dir.Path()));
}

// A tmux session that runs a command in a pane of 120 x 10 and keeps the pane
// for a while after it ends; killed when the object goes.
class CTerminal {
public:
    CTerminal(const std::string &command, const std::string &folder)
        : m_session("quarnel-test-" + std::to_string(getpid())), m_folder(folder)
    {
        m_bStarted =
            RunShell("tmux new-session -d -x 120 -y 10 -s " + m_session + " " + ShellQuote(command + "; sleep 60"),
                     folder)
                .nExitCode == 0;
    }
    ~CTerminal() { RunShell("tmux kill-session -t " + m_session, m_folder); }
    CTerminal(const CTerminal &) = delete;
    CTerminal &operator=(const CTerminal &) = delete;

    bool Started() const { return m_bStarted; }
    // Reads the pane until it shows every text of texts; returns the last pane read.
    // The bound only keeps a broken run from hanging the test.
    std::string WaitFor(const std::vector<std::string> &texts) const
    {
        std::string pane;
        for (int i = 0; i < 1200; ++i) {
            pane = RunShell("tmux capture-pane -p -t " + m_session, m_folder).out;
            if (std::all_of(texts.begin(), texts.end(),
                            [&pane](const std::string &text) { return pane.find(text) != std::string::npos; })) {
                break;
            }
            usleep(50000);
        }
        return pane;
    }

private:
    std::string m_session;
    std::string m_folder;
    bool m_bStarted = false;
};

// Writes all of bytes into the pipe; false when the reader stops taking them.
bool WriteToPipe(int fd, const std::string &bytes)
{
    for (size_t cbDone = 0; cbDone < bytes.size();) {
        pollfd ready{fd, POLLOUT, 0};
        if (poll(&ready, 1, 60000) != 1) {
            return false;
        }
        const ssize_t cb = write(fd, bytes.data() + cbDone, bytes.size() - cbDone);
        if (cb <= 0 && errno != EAGAIN) {
            return false;
        }
        cbDone += cb > 0 ? static_cast<size_t>(cb) : 0;
    }
    return true;
}

// The progress line as a terminal shows it, in a tmux pane. The first input is
// a FIFO that this test fills: its conversion waits for the rest of the audio
// while the progress line is on screen, however fast the other files go.
TEST(QuarnelBatch, ProgressLineInATerminal)
{
    CTempFolder dir;
    std::string inputs;
    for (int i = 0; i < 5; ++i) {
        const std::string name = "t" + std::to_string(i) + ".wav";
        WriteSoundFile(dir.File(name), {48000, 2, SF_FORMAT_WAV | SF_FORMAT_PCM_16, MakeTone(48000, 2, 48000, 16), {}});
        inputs += " " + name;
    }
    const CSoundData slow{48000, 2, SF_FORMAT_WAV | SF_FORMAT_PCM_16, MakeTone(48000, 2, 48000 * 2, 16), {}};
    WriteSoundFile(dir.File("slow-source.wav"), slow);
    const std::string wave = ReadBytes(dir.File("slow-source.wav"));
    ASSERT_EQ(mkfifo(dir.File("slow.wav").c_str(), 0600), 0);
    // Read and write, so that neither this open nor quarnel's waits for the other side.
    const int fd = open(dir.File("slow.wav").c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    const size_t cbFirst = 44 + 16384; // the header and a little audio: far less than the pipe holds
    ASSERT_TRUE(WriteToPipe(fd, wave.substr(0, cbFirst)));

    const CTerminal terminal("cd " + ShellQuote(dir.Path().string()) + " && QUARNEL_REGISTRY=.registry " +
                                 ShellQuote(QUARNEL_EXE) + " convert -j 2 -r 44100 -f flac -o out slow.wav" + inputs,
                             dir.Path().string());
    if (!terminal.Started()) {
        close(fd);
        GTEST_SKIP() << "no tmux session here";
    }
    const std::string waiting = terminal.WaitFor({"files 5/6  ", "%", "now: slow.wav"});
    const bool bFed = WriteToPipe(fd, wave.substr(cbFirst));
    close(fd);
    EXPECT_NE(waiting.find("files 5/6  "), std::string::npos) << waiting;
    EXPECT_NE(waiting.find("%"), std::string::npos) << waiting;
    EXPECT_NE(waiting.find("now: slow.wav"), std::string::npos) << waiting;
    ASSERT_TRUE(bFed);
    const std::string finished = terminal.WaitFor({"converted 6 files"});
    EXPECT_NE(finished.find("converted 6 files"), std::string::npos) << finished;
    EXPECT_EQ(finished.find("now: "), std::string::npos) << "the summary replaces the progress line: " << finished;
    EXPECT_EQ(ReadSoundFile(dir.File("out/slow.flac")).samples.size(), slow.samples.size() * 44100 / 48000);
}

} // namespace
