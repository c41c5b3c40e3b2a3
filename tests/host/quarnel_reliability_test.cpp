// What quarnel promises about the files it replaces: a failed or stopped
// conversion loses nothing, -y follows links and never renames over a device
// or FIFO, and long names and paths work.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "tests/support/temp_folder.h"
#include "quarnel_process.h"
#include "test_audio.h"

namespace {

namespace fs = std::filesystem;

// A file that cannot be opened comes back as an empty string, not as an error, so a comparison
// made with it needs a known, non-empty side.
std::string ReadBytes(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// nFrames counts frames, not samples: with two channels Tone(2000) holds 4000 samples, which is
// the number the signal test expects back from a.flac.
CSoundData Tone(int nFrames)
{
    return {44100, 2, SF_FORMAT_WAV | SF_FORMAT_PCM_16, MakeTone(44100, 2, nFrames, 16), {}};
}

// Every temporary output quarnel may have left under the folder.
std::vector<std::string> Leftovers(const fs::path &folder)
{
    std::vector<std::string> found;
    // The walk is recursive because temporaries may lie in the output's own folder, such as out or
    // music. Directory symlinks are not followed by default, so a linked folder is searched
    // through its real path alone.
    for (const auto &entry : fs::recursive_directory_iterator(folder)) {
        if (entry.path().filename().string().find(".quarnel-") != std::string::npos) {
            found.push_back(entry.path().string());
        }
    }
    return found;
}

TEST(QuarnelReliability, FailedDecodeKeepsTheOldFileUnderOverwrite)
{
    CTempFolder dir;
    // Five seconds, cut in half: decoding fails in the middle of the stream.
    WriteSoundFile(dir.File("whole.flac"),
                   {44100, 2, SF_FORMAT_FLAC | SF_FORMAT_PCM_16, MakeTone(44100, 2, 5 * 44100, 16), {}});
    const std::string whole = ReadBytes(dir.File("whole.flac"));
    // The unnamed stream is closed at the end of this statement, so the half file is complete on
    // disk before quarnel opens it.
    std::ofstream(dir.File("cut.flac"), std::ios::binary) << whole.substr(0, whole.size() / 2);
    WriteSoundFile(dir.File("keep.wav"), Tone(500));
    // Taken before the run, so the later comparison covers the header and every other byte of the
    // old file, not just its samples.
    const std::string old = ReadBytes(dir.File("keep.wav"));

    const CQuarnelRun run = RunQuarnel({"convert", "-q", "-y", "cut.flac", "keep.wav"}, dir.Path().string());
    EXPECT_EQ(run.nExitCode, 1) << run.err;
    EXPECT_NE(run.err.find("cut.flac: reading the input failed"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("nothing was written to keep.wav"), std::string::npos) << run.err;
    EXPECT_EQ(ReadBytes(dir.File("keep.wav")), old);
    EXPECT_EQ(Leftovers(dir.Path()), std::vector<std::string>());
}

TEST(QuarnelReliability, OverwriteReplacesALinksTargetAndStreamsIntoSpecialFiles)
{
    CTempFolder dir;
    const CSoundData tone = Tone(3000);
    WriteSoundFile(dir.File("in.wav"), tone);
    fs::create_directory(dir.Path() / "music");
    // The text "old" is no WAVE file, so reading the tone back from this path later proves that
    // the link's target was rewritten.
    std::ofstream(dir.File("music/real.wav")) << "old";
    fs::create_symlink("music/real.wav", dir.Path() / "link.wav");

    const CQuarnelRun linked = RunQuarnel({"convert", "-q", "-y", "in.wav", "link.wav"}, dir.Path().string());
    ASSERT_EQ(linked.nExitCode, 0) << linked.err;
    // is_symlink looks at the link itself; a rename onto link.wav would have left a regular file
    // here and music/real.wav unchanged.
    EXPECT_TRUE(fs::is_symlink(dir.Path() / "link.wav"));
    EXPECT_EQ(ReadSoundFile(dir.File("music/real.wav")).samples, tone.samples);

    // /dev/null has no extension to tell the format, so -f names it.
    const CQuarnelRun device =
        RunQuarnel({"convert", "-q", "-y", "-f", "wav", "in.wav", "/dev/null"}, dir.Path().string());
    EXPECT_EQ(device.nExitCode, 0) << device.err;
    struct stat st {};
    ASSERT_EQ(stat("/dev/null", &st), 0);
    EXPECT_TRUE(S_ISCHR(st.st_mode)) << "/dev/null was replaced";

    // The reader starts in the background first, because opening a FIFO for writing blocks until
    // something opens it for reading. The final wait lets cat finish got.wav before the test reads
    // it; if quarnel fails, the && chain ends there and its exit code is the one returned.
    const CQuarnelRun fifo = RunShell("cd " + ShellQuote(dir.Path().string()) + " && mkfifo pipe.wav && " +
                                          "{ cat pipe.wav > got.wav & } && " + ShellQuote(QUARNEL_EXE) +
                                          " convert -q -y in.wav pipe.wav && wait",
                                      dir.Path().string());
    ASSERT_EQ(fifo.nExitCode, 0) << fifo.err;
    EXPECT_EQ(fs::status(dir.Path() / "pipe.wav").type(), fs::file_type::fifo);
    // A FIFO cannot be rewound to fill in sizes afterwards, so the header has to be right when it
    // is first sent.
    EXPECT_EQ(ReadSoundFile(dir.File("got.wav")).samples, tone.samples) << "the header must be complete";
    EXPECT_EQ(Leftovers(dir.Path()), std::vector<std::string>());
}

// A run stopped by a signal while it waits for a slow input (a FIFO fed in two
// halves): it exits 128+signal, keeps the outputs it completed and leaves no
// temporary file.
TEST(QuarnelReliability, StopSignalsRemoveTemporariesAndKeepCompletedOutputs)
{
    // SIGINT is 2 and SIGTERM is 15, hence 130 and 143.
    for (const auto &[pszSignal, nExit] : {std::pair{"INT", 130}, std::pair{"TERM", 143}}) {
        CTempFolder dir;
        WriteSoundFile(dir.File("a.wav"), Tone(2000));
        WriteSoundFile(dir.File("b.wav"), Tone(3000));
        // 441000 frames of 4 bytes make about 1.76 MB, so the first 400000 bytes fed to the FIFO
        // are less than a quarter of the input.
        WriteSoundFile(dir.File("long.wav"), Tone(441000));
        // With -j 1 the inputs are taken one at a time, so out/b.flac appearing means slow.wav is
        // next. The loop waits up to 5 seconds for it (100 times 0.05), and the extra half second
        // lets quarnel get into the 3-second gap between the halves. The listing is taken before
        // the kill. A shell without job control starts background commands with SIGINT ignored, so
        // the INT case needs quarnel to handle the signal all the same.
        const std::string script =
            "mkfifo slow.wav; mkdir out; { head -c 400000 long.wav; sleep 3; tail -c +400001 long.wav; } > slow.wav "
            "& " +
            ShellQuote(QUARNEL_EXE) + " convert -q -j 1 -f flac -o out a.wav b.wav slow.wav & " +
            "pid=$!; for i in $(seq 100); do [ -e out/b.flac ] && break; sleep 0.05; done; sleep 0.5; " +
            "ls out >listing; kill -" + pszSignal + " $pid; wait $pid; echo rc=$?";
        // Every command of the script runs in the folder or not at all.
        const CQuarnelRun run =
            RunShell("cd " + ShellQuote(dir.Path().string()) + " && { " + script + "; }", dir.Path().string());
        // The script's own exit code is that of echo, so quarnel's status is read from the printed
        // rc= text.
        EXPECT_NE(run.out.find("rc=" + std::to_string(nExit)), std::string::npos) << pszSignal << run.out << run.err;
        EXPECT_EQ(ReadBytes(dir.File("listing")), "a.flac\nb.flac\n")
            << pszSignal << ": the signal must come while slow.wav is still being read (its output hidden, unfinished)";
        EXPECT_NE(run.err.find(std::string("stopped by SIG") + pszSignal), std::string::npos) << run.err;
        EXPECT_EQ(ReadSoundFile(dir.File("out/a.flac")).samples.size(), 4000u) << pszSignal;
        EXPECT_EQ(ReadSoundFile(dir.File("out/b.flac")).samples.size(), 6000u) << pszSignal;
        EXPECT_FALSE(fs::exists(dir.Path() / "out" / "slow.flac")) << pszSignal;
        EXPECT_EQ(Leftovers(dir.Path()), std::vector<std::string>()) << pszSignal;
    }
}

TEST(QuarnelReliability, StaleTemporariesOfEndedRunsAreRemoved)
{
    CTempFolder dir;
    WriteSoundFile(dir.File("in.wav"), Tone(2000));
    // The inner shell prints its own process ID and has ended by the time RunShell returns, which
    // gives the ID of a finished process. The single quotes keep the outer shell from expanding $$
    // itself.
    const CQuarnelRun gone = RunShell("sh -c 'echo $$'", dir.Path().string());
    // The substr drops the newline echo adds: "4321\n" becomes "4321".
    const std::string dead = ".song.quarnel-" + gone.out.substr(0, gone.out.size() - 1) + "-0000abcd.wav";
    // The test's own process ID serves as the running one, since this process outlives the
    // conversion.
    const std::string alive = ".song.quarnel-" + std::to_string(getpid()) + "-0000abcd.wav";
    for (const std::string &name : {dead, alive, std::string(".song.quarnel-x.wav")}) {
        std::ofstream(dir.File(name)) << "partial";
    }
    // The output's stem is out while the planted files use song, so the cleanup has to work from
    // the form of the name, not from the output being written.
    const CQuarnelRun run = RunQuarnel({"convert", "-q", "in.wav", "out.flac"}, dir.Path().string());
    ASSERT_EQ(run.nExitCode, 0) << run.err;
    EXPECT_FALSE(fs::exists(dir.File(dead)));
    EXPECT_TRUE(fs::exists(dir.File(alive))) << "a running process's file was removed";
    EXPECT_TRUE(fs::exists(dir.File(".song.quarnel-x.wav"))) << "a file of another form was removed";
}

// Names up to 255 bytes and paths far beyond the converter's 260 characters,
// with parallel jobs writing into the same deep folder.
TEST(QuarnelReliability, LongNamesAndPathsWork)
{
    CTempFolder dir;
    const CSoundData tone = Tone(2500);
    // The stem leaves no spare byte within the usual 255-byte limit, so a temporary name that
    // added its marker to the whole stem would be too long to create.
    const std::string longName = std::string(250, 'n'); // 255 bytes with ".flac"
    WriteSoundFile(dir.File(longName + ".wav"), tone);
    fs::path deep = dir.Path();
    // Twelve levels of 240 characters plus separators add 2892 characters, while each single name
    // stays below 255 bytes and the whole path below Linux's 4096.
    for (int i = 0; i < 12; ++i) {
        deep /= std::string(240, static_cast<char>('a' + i));
    }
    fs::create_directories(deep);
    std::vector<std::string> args = {"convert", "-q", "-j", "4", "-f", "flac", "-o", deep.string()};
    for (int i = 0; i < 4; ++i) {
        // The digit comes after 240 equal characters, so names shortened to their beginning would
        // collide between the four parallel jobs.
        const std::string name = std::string(240, 'x') + std::to_string(i) + ".wav";
        WriteSoundFile(dir.File(name), tone);
        args.push_back(name);
    }
    const CQuarnelRun batch = RunQuarnel(args, dir.Path().string());
    ASSERT_EQ(batch.nExitCode, 0) << batch.err;
    // libsndfile keeps paths in a short buffer: read the outputs through a link to the folder.
    fs::create_directory_symlink(deep, dir.Path() / "deep");
    for (int i = 0; i < 4; ++i) {
        const std::string output = dir.File("deep/" + std::string(240, 'x') + std::to_string(i) + ".flac");
        // FLAC is lossless, so the samples must match exactly; a mix-up between jobs would not
        // show here, as the four inputs hold the same tone.
        EXPECT_EQ(ReadSoundFile(output).samples, tone.samples) << i;
    }

    // This run tests the name length by itself: both paths are relative to the working folder, and
    // the output is named directly instead of through -o.
    const CQuarnelRun named = RunQuarnel({"convert", "-q", longName + ".wav", longName + ".flac"}, dir.Path().string());
    ASSERT_EQ(named.nExitCode, 0) << named.err;
    EXPECT_EQ(ReadSoundFile(dir.File(longName + ".flac")).samples, tone.samples);
    EXPECT_EQ(Leftovers(dir.Path()), std::vector<std::string>());
}

} // namespace
