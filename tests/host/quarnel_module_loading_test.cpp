// FFmpeg's libraries are loaded only by the runs that need them: a WAV to FLAC
// conversion does not map them, an MP4 output and an input only FFmpeg reads
// do (through quarnel's own modules). ld.so's LD_DEBUG=files names every
// library a process loads.
#include <gtest/gtest.h>

#include <sndfile.h>

#include "tests/host/quarnel_process.h"
#include "tests/host/test_audio.h"
#include "tests/support/temp_folder.h"

namespace {

struct CLoadingCase {
    const char *pszName;
    const char *pszInput;
    const char *pszOutput;
    bool bMapsFfmpeg;
};

void PrintTo(const CLoadingCase &c, std::ostream *os) { *os << c.pszName; }

const CLoadingCase kCases[] = {
    {"WavToFlac", "in.wav", "out.flac", false},
    {"WavToOpus", "in.wav", "out.opus", false},
    {"WavToAlac", "in.wav", "out.m4a", true},
    {"M4aToWav", "in.m4a", "out.wav", true},
};

class QuarnelModuleLoading : public testing::TestWithParam<CLoadingCase> {};

TEST_P(QuarnelModuleLoading, MapsFfmpegOnlyWhenTheRunNeedsIt)
{
#ifdef QUARNEL_EXE_LINKS_FFMPEG
    GTEST_SKIP() << "this build's quarnel links FFmpeg's libraries itself";
#endif
    const CLoadingCase &c = GetParam();
    CTempFolder dir;
    const std::string folder = dir.Path().string();
    WriteSoundFile(dir.File("in.wav"), {44100, 2, SF_FORMAT_WAV | SF_FORMAT_PCM_16, MakeTone(44100, 2, 4410, 16), {}});
    ASSERT_EQ(RunQuarnel({"convert", "-q", "-f", "alac", "in.wav", "in.m4a"}, folder).nExitCode, 0);

    const CQuarnelRun run =
        RunShell("cd " + ShellQuote(folder) + " && LD_DEBUG=files " + ShellQuote(QUARNEL_EXE) + " convert -q " +
                     c.pszInput + " " + c.pszOutput + " 2>&1 >/dev/null | grep -c 'file=libavcodec' || true",
                 folder);
    EXPECT_EQ(run.out != "0\n", c.bMapsFfmpeg) << run.out;
    EXPECT_TRUE(std::filesystem::exists(dir.File(c.pszOutput)));
}

INSTANTIATE_TEST_SUITE_P(Runs, QuarnelModuleLoading, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<CLoadingCase> &run) { return run.param.pszName; });

} // namespace
