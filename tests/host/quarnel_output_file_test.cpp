// How the output file is laid down: space reserved ahead is given back past
// the file's end, and --fsync still gives the same file.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "quarnel_process.h"
#include "test_audio.h"
#include "tests/support/temp_folder.h"

namespace {

namespace fs = std::filesystem;

// A FLAC input cut to half its length still declares its whole length: the
// WAVE output's space is reserved for all of it, and what the audio did not
// fill must not stay allocated to the file.
TEST(QuarnelOutputFile, SpaceReservedPastTheEndIsGivenBack)
{
    CTempFolder dir;
    const std::string input = dir.File("cut.flac");
    WriteSoundFile(input, {48000, 2, SF_FORMAT_FLAC | SF_FORMAT_PCM_16, MakeTone(48000, 2, 48000 * 20, 16), {}});
    fs::resize_file(input, fs::file_size(input) / 2);
    const CQuarnelRun run = RunQuarnel({"convert", "-q", "--salvage", "cut.flac", "out.wav"}, dir.Path().string());
    ASSERT_EQ(run.nExitCode, 0) << run.err;
    struct stat st {};
    ASSERT_EQ(stat(dir.File("out.wav").c_str(), &st), 0);
    EXPECT_LT(st.st_size, 48000 * 4 * 15) << "the test needs an output shorter than the input declares";
    EXPECT_LE(static_cast<uint64_t>(st.st_blocks) * 512, static_cast<uint64_t>(st.st_size) + 65536)
        << "blocks reserved past the end of the file were kept";
}

// --fsync flushes each output before it is moved into place, replacing an existing file as well.
TEST(QuarnelOutputFile, FsyncGivesTheSameFile)
{
    CTempFolder dir;
    WriteSoundFile(dir.File("in.wav"), {44100, 2, SF_FORMAT_WAV | SF_FORMAT_PCM_16, MakeTone(44100, 2, 44100, 16), {}});
    for (const char *output : {"out.flac", "out.wav", "resampled.wav"}) {
        const std::string rate = std::string(output) == "resampled.wav" ? "48000" : "44100";
        for (int i = 0; i < 2; ++i) {
            const CQuarnelRun run =
                RunQuarnel({"convert", "-q", "-y", "--fsync", "-r", rate, "in.wav", output}, dir.Path().string());
            ASSERT_EQ(run.nExitCode, 0) << output << ": " << run.err;
        }
        const CSoundData out = ReadSoundFile(dir.File(output));
        EXPECT_EQ(out.nRate, std::stoi(rate)) << output;
        EXPECT_GT(out.samples.size(), 0u) << output;
    }
    EXPECT_EQ(ReadSoundFile(dir.File("out.wav")).samples, ReadSoundFile(dir.File("in.wav")).samples);
}

} // namespace
