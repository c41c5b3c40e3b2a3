// What quarnel's input side spends: memory bounded by the work whatever rate a
// file declares, and pipes streamed or copied within a limit.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "quarnel_process.h"
#include "test_audio.h"
#include "tests/support/temp_folder.h"

namespace {

namespace fs = std::filesystem;

// A 16-bit mono PCM WAVE file of nFrames frames at nRate Hz, the header written by hand.
void WriteTinyWave(const std::string &path, uint32_t nRate, uint32_t nFrames)
{
    // Writes the lowest byte first whatever the byte order of the machine: 8000, which is 0x1F40,
    // becomes 40 1F 00 00.
    auto le32 = [](std::ofstream &out, uint32_t v) {
        const char bytes[4] = {char(v), char(v >> 8), char(v >> 16), char(v >> 24)};
        out.write(bytes, 4);
    };
    auto le16 = [](std::ofstream &out, uint16_t v) {
        const char bytes[2] = {char(v), char(v >> 8)};
        out.write(bytes, 2);
    };
    std::ofstream out(path, std::ios::binary);
    out.write("RIFF", 4);
    // The RIFF size leaves out the first 8 bytes of the file. For 100 frames it is 36 + 200 = 236
    // in a file of 244 bytes.
    le32(out, 36 + 2 * nFrames);
    out.write("WAVEfmt ", 8);
    le32(out, 16);
    // The first 1 is the format tag for PCM, the second the number of channels.
    le16(out, 1);
    le16(out, 1);
    le32(out, nRate);
    // Bytes per second, then bytes per frame, then bits per sample. They have to agree with each
    // other: one channel of 16 bits makes 2 bytes per frame.
    le32(out, 2 * nRate);
    le16(out, 2);
    le16(out, 16);
    out.write("data", 4);
    le32(out, 2 * nFrames);
    for (uint32_t i = 0; i < nFrames; ++i) {
        // A ramp that wraps around between -10000 and 9999. The subtraction is unsigned and the
        // cast to int16_t brings the sign back: frame 0 gives -10000 and frame 1 gives -9023.
        le16(out, static_cast<uint16_t>(static_cast<int16_t>((i * 977) % 20000 - 10000)));
    }
}

struct CMeasuredRun {
    // Stays -1 when the fork or the wait fails, and is also -1 when a signal ended quarnel, so it
    // cannot be mistaken for an exit code.
    int nExitCode = -1;
    long nPeakRssKb = 0;
};

// Runs quarnel itself (no shell between) in folder and reads its peak resident size from wait4.
CMeasuredRun RunMeasured(const std::vector<std::string> &args, const CTempFolder &dir)
{
    const std::string registry = (dir.Path() / ".registry").string();
    const std::string errPath = (dir.Path() / ".measured.err").string();
    std::vector<std::string> argStrings = {QUARNEL_EXE};
    argStrings.insert(argStrings.end(), args.begin(), args.end());
    // These pointers lead into argStrings, which must not be changed or destroyed before execv.
    // The list ends with a null pointer, as execv requires.
    std::vector<char *> argv;
    for (std::string &arg : argStrings) {
        argv.push_back(arg.data());
    }
    argv.push_back(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        setenv("QUARNEL_REGISTRY", registry.c_str(), 1);
        const int fdNull = open("/dev/null", O_RDWR);
        const int fdErr = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        // The child leaves with _exit, not exit, so the exit handlers and the unflushed output it
        // inherited from the test program do not run a second time. A setup failure shows up as
        // exit code 127.
        if (chdir(dir.Path().c_str()) != 0 || fdNull < 0 || fdErr < 0) {
            _exit(127);
        }
        dup2(fdNull, STDIN_FILENO);
        dup2(fdNull, STDOUT_FILENO);
        dup2(fdErr, STDERR_FILENO);
        // Returns only if quarnel could not be started.
        execv(argv[0], argv.data());
        _exit(127);
    }
    CMeasuredRun run;
    int status = 0;
    rusage usage{};
    // wait4 reports the usage of this one child, whereas getrusage with RUSAGE_CHILDREN would give
    // the largest of all children so far and so mix the runs. On Linux ru_maxrss is in KiB.
    if (pid > 0 && wait4(pid, &status, 0, &usage) == pid) {
        run.nExitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        run.nPeakRssKb = usage.ru_maxrss;
    }
    return run;
}

TEST(QuarnelInputLimits, FilesDeclaringATinyRateConvertInTheUsualMemory)
{
    CTempFolder dir;
    // The same work at an ordinary rate: 100 s of mono resampled to 8000 Hz in the host, as
    // the tiny rates are.
    WriteTinyWave(dir.File("ordinary.wav"), 7999, 799900);
    const CMeasuredRun baseline = RunMeasured({"convert", "-q", "ordinary.wav", "ordinary-out.wav"}, dir);
    ASSERT_EQ(baseline.nExitCode, 0);
    for (const uint32_t nRate : {1u, 2u, 10u}) {
        const std::string in = "rate" + std::to_string(nRate) + ".wav";
        const std::string out = "rate" + std::to_string(nRate) + "-out.wav";
        // 100 frames last 100 s at 1 Hz, 50 s at 2 Hz and 10 s at 10 Hz, so a file of 244 bytes
        // can turn into as much output as the baseline's.
        WriteTinyWave(dir.File(in), nRate, 100);
        const CMeasuredRun run = RunMeasured({"convert", "-q", in, out}, dir);
        ASSERT_EQ(run.nExitCode, 0) << nRate << " Hz";
        // The margin is 4 MiB. A buffer sized by the ratio of the rates, which is 8000 to 1 in the
        // first round, would show up here if it were large.
        EXPECT_LT(run.nPeakRssKb, baseline.nPeakRssKb + 4096)
            << nRate << " Hz: peak " << run.nPeakRssKb << " KiB, ordinary " << baseline.nPeakRssKb << " KiB";
        const CSoundData converted = ReadSoundFile(dir.File(out));
        EXPECT_EQ(converted.nRate, 8000) << nRate << " Hz";
        // The tolerance is what one input frame turns into: 800000 samples give or take 8000 at 1
        // Hz, 80000 give or take 800 at 10 Hz. The output is mono, so samples and frames are the
        // same number.
        EXPECT_NEAR(static_cast<double>(converted.samples.size()), 100.0 * 8000 / nRate, 8000.0 / nRate)
            << nRate << " Hz";
    }
}

CQuarnelRun Shell(const CTempFolder &dir, const std::string &commandLine)
{
    // A pipe binds tighter than &&, so the change of folder comes first and holds for both ends of
    // a pipeline.
    return RunShell("cd " + ShellQuote(dir.Path().string()) + " && " + commandLine, dir.Path().string());
}

TEST(QuarnelInputLimits, PcmContainersInAPipeAreStreamedWithoutACopy)
{
    CTempFolder dir;
    const CSoundData written{44100, 2, SF_FORMAT_WAV | SF_FORMAT_PCM_16, MakeTone(44100, 2, 44100, 16), {}};
    WriteSoundFile(dir.File("in.wav"), written);
    ASSERT_EQ(Shell(dir, "sox in.wav in.aiff && sox in.wav in.au && mkfifo named.fifo").nExitCode, 0);
    // A TMPDIR that does not exist: a copy would fail.
    const std::string quarnel = "TMPDIR=" + ShellQuote(dir.File("missing")) + " " + ShellQuote(QUARNEL_EXE);
    const char *sources[] = {
        "cat in.wav |",
        "ffmpeg -loglevel quiet -i in.wav -f wav - </dev/null |", // its header holds no length
        "cat in.aiff |",
        "cat in.au |",
    };
    for (const char *source : sources) {
        // -y lets each round replace the out.flac of the round before.
        const CQuarnelRun run = Shell(dir, std::string(source) + " " + quarnel + " convert -q -y - out.flac");
        ASSERT_EQ(run.nExitCode, 0) << source << ": " << run.err;
        EXPECT_EQ(ReadSoundFile(dir.File("out.flac")).samples, written.samples) << source;
    }
    // Opening a FIFO for writing blocks until someone opens it for reading, so cat has to run in
    // the background; otherwise the shell would never get as far as starting quarnel.
    const CQuarnelRun fifo =
        Shell(dir, "{ cat in.wav > named.fifo & } && " + quarnel + " convert -q -y named.fifo out.flac");
    ASSERT_EQ(fifo.nExitCode, 0) << fifo.err;
    EXPECT_EQ(ReadSoundFile(dir.File("out.flac")).samples, written.samples);
}

TEST(QuarnelInputLimits, AnEndlessInputThatMustBeCopiedStopsAtTheLimit)
{
    CTempFolder dir;
    fs::create_directory(dir.Path() / "spool");
    // The relative TMPDIR works because Shell changes to the test folder first. 1M is 1 MiB, as
    // the message checked below says.
    const std::string quarnel = "TMPDIR=spool " + ShellQuote(QUARNEL_EXE) + " convert -q --max-input-size 1M ";
    struct CCase {
        const char *pszSource; // what feeds quarnel's standard input, if anything
        const char *pszCommand;
        const char *pszName; // as the message names the input
    };
    const CCase cases[] = {
        {"", "/dev/zero out.wav", "/dev/zero"},
        {"", "- out.wav </dev/zero", "standard input"},
        {"cat /dev/zero | ", "- out.wav", "standard input"}, // a pipe, but not of a container that streams
    };
    for (const CCase &c : cases) {
        const CQuarnelRun run = Shell(dir, c.pszSource + quarnel + c.pszCommand);
        EXPECT_EQ(run.nExitCode, 1) << c.pszCommand;
        EXPECT_NE(run.err.find(std::string("quarnel: ") + c.pszName +
                               ": it cannot seek, and is larger than the 1 MiB quarnel copies of such an input "
                               "(--max-input-size)"),
                  std::string::npos)
            << run.err;
        // Neither an output nor the partial copy may remain after the refusal; the spool folder is
        // checked in every round, so leftovers cannot hide behind a later case.
        EXPECT_FALSE(fs::exists(dir.Path() / "out.wav")) << c.pszCommand;
        EXPECT_TRUE(fs::is_empty(dir.Path() / "spool")) << c.pszCommand;
    }
    // Within the limit a copy is made as before: FLAC is not streamed.
    WriteSoundFile(dir.File("in.flac"),
                   {44100, 2, SF_FORMAT_FLAC | SF_FORMAT_PCM_16, MakeTone(44100, 2, 44100, 16), {}});
    // One second of 16-bit stereo is 176400 bytes even before compression, far below the limit of
    // 1048576.
    const CQuarnelRun small = Shell(dir, "cat in.flac | " + quarnel + "- out.wav");
    EXPECT_EQ(small.nExitCode, 0) << small.err;
}

} // namespace
