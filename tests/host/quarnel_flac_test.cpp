// FLAC output through quarnel's own encoder: -V says who wrote each file and
// on how many threads, the bytes are the same whatever the thread count, and
// --compression sets the level.
#include <sched.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "tests/support/temp_folder.h"
#include "quarnel_process.h"
#include "test_audio.h"

namespace {

// The cores quarnel may run on, as it counts them.
unsigned CoreCount()
{
    // Pid 0 means the calling thread, whose affinity mask child processes inherit. On a 16-core
    // machine with the test pinned to two cores this gives 2, and a quarnel started from here sees
    // the same two. A failed call counts as one core, so the callers that loop up to this number
    // still do some work.
    cpu_set_t set;
    CPU_ZERO(&set);
    return sched_getaffinity(0, sizeof set, &set) == 0 ? static_cast<unsigned>(CPU_COUNT(&set)) : 1u;
}

std::string ReadBytes(const std::string &path)
{
    // A file that cannot be opened gives an empty string and no error, so callers assert the exit
    // code of the run that writes it before they compare contents.
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class QuarnelFlac : public testing::Test {
protected:
    // A fatal failure here makes gtest skip the test body, so no test goes on without noise.wav.
    void SetUp() override
    {
        ASSERT_EQ(RunShell("sox -q -n -r 44100 -c 2 -b 16 " + ShellQuote(m_dir.File("noise.wav")) +
                               " synth 8 pinknoise gain -8",
                           m_folder)
                      .nExitCode,
                  0);
    }

    // Must be declared before m_folder, whose initialiser reads it: members are built in the order
    // of declaration.
    CTempFolder m_dir;
    const std::string m_folder = m_dir.Path().string();
};

TEST_F(QuarnelFlac, VerboseSaysWhoWroteTheFile)
{
    const unsigned nCores = CoreCount();
    struct CCase {
        const char *pszOutput;
        std::string writer;
        // Empty means that no -f is passed and the extension of the output has to choose the
        // format.
        const char *pszFormat = "";
    };
    const CCase cases[] = {
        {"out.flac", "host encoder (FLAC, " + std::to_string(nCores) + (nCores == 1 ? " thread)" : " threads)")},
        {"out.mp3", "host encoder (MP3, 1 thread)"},
        {"out.wav", "converter writer"},
        {"out.ogg", "host encoder (Vorbis, 1 thread)"},
        {"out.m4a", "host encoder (AAC, 1 thread)"},
        {"out.aac", "host encoder (AAC, 1 thread)"},
        {"vexa.ogg", "bundled component", "0x00010010"},
        // The converter's own FLAC writer, for embedders, writes the same kind of file.
        {"own.flac", "converter writer", "0x100C001D"},
    };
    for (const CCase &c : cases) {
        std::vector<std::string> args = {"convert", "-V", "noise.wav", c.pszOutput};
        if (c.pszFormat[0] != 0) {
            args.insert(args.end(), {"-f", c.pszFormat});
        }
        const CQuarnelRun run = RunQuarnel(args, m_folder);
        ASSERT_EQ(run.nExitCode, 0) << run.err;
        // The expected text may be followed by more on the same line. With four cores the first
        // case looks for "noise.wav -> out.flac: written by the host encoder (FLAC, 4 threads)".
        EXPECT_NE(run.err.find(std::string("noise.wav -> ") + c.pszOutput + ": written by the " + c.writer),
                  std::string::npos)
            << run.err;
    }
}

// One file gets every core; a batch of as many files as cores one each, which
// is libFLAC's own serial encode.
TEST_F(QuarnelFlac, TheBytesAreTheSameWhateverTheThreads)
{
    const unsigned nCores = CoreCount();
    ASSERT_EQ(RunQuarnel({"convert", "-q", "noise.wav", "alone.flac"}, m_folder).nExitCode, 0);
    std::filesystem::create_directory(m_dir.Path() / "batch");
    for (unsigned i = 0; i < nCores; ++i) {
        std::filesystem::copy_file(m_dir.File("noise.wav"), m_dir.File("batch/n" + std::to_string(i) + ".wav"));
    }
    const CQuarnelRun batch = RunQuarnel({"convert", "-V", "-f", "flac", "-o", "out", "batch"}, m_folder);
    ASSERT_EQ(batch.nExitCode, 0) << batch.err;
    // One matching line is enough here; the loop below covers the files one by one through their
    // bytes.
    EXPECT_NE(batch.err.find("written by the host encoder (FLAC, 1 thread)"), std::string::npos) << batch.err;
    const std::string alone = ReadBytes(m_dir.File("alone.flac"));
    for (unsigned i = 0; i < nCores; ++i) {
        // Compared inside EXPECT_TRUE, not EXPECT_EQ, so a mismatch prints the file's index and
        // not two whole FLAC files.
        EXPECT_TRUE(ReadBytes(m_dir.File("out/n" + std::to_string(i) + ".flac")) == alone) << i;
    }
}

TEST_F(QuarnelFlac, FormatsListsWhatTheTableSays)
{
    const CQuarnelRun run = RunQuarnel({"formats", "--json"}, m_folder);
    ASSERT_EQ(run.nExitCode, 0) << run.err;
    // Matches the raw text and not parsed JSON, so the order of the keys and the absence of spaces
    // are part of what is checked.
    EXPECT_NE(run.out.find("{\"name\":\"flac\",\"format_value\":805371905,\"extension\":\".flac\",\"rates\":[8000,"
                           "11025,12000,16000,22050,24000,32000,44100,48000,88200,96000,176400,192000],\"channels\":"
                           "\"1 to 8\",\"settings\":\"--compression 0 (fastest) to 8 (smallest), default 5\","
                           "\"written_by\":\"host encoder (FLAC)\"}"),
              std::string::npos)
        << run.out;
    EXPECT_NE(run.out.find("\"rates\":[8000,11025,12000,16000,22050,24000,32000,44100,48000],\"channels\":\"1 or 2\""),
              std::string::npos)
        << run.out;
}

TEST_F(QuarnelFlac, CompressionSetsTheLevel)
{
    for (const char *pszLevel : {"0", "8"}) {
        const std::string output = std::string("level") + pszLevel + ".flac";
        const CQuarnelRun run = RunQuarnel({"convert", "-q", "--compression", pszLevel, "noise.wav", output}, m_folder);
        ASSERT_EQ(run.nExitCode, 0) << run.err;
        // FLAC is lossless, so both levels must decode to the input's exact samples; the level may
        // change nothing but the file size, which is compared after the loop.
        EXPECT_TRUE(ReadSoundFile(m_dir.File(output)).samples == ReadSoundFile(m_dir.File("noise.wav")).samples);
    }
    EXPECT_LT(std::filesystem::file_size(m_dir.File("level8.flac")),
              std::filesystem::file_size(m_dir.File("level0.flac")));
}

} // namespace
