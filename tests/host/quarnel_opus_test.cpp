// Opus output through the host's encoder: the rate control options as
// opusinfo reads them (it names hard CBR only), and what Opus output refuses before any file exists.
#include <gtest/gtest.h>

#include <filesystem>

#include "tests/support/temp_folder.h"
#include "quarnel_process.h"
#include "test_audio.h"

namespace {

// Each row encodes one second of the same kind of tone and then judges the options by the single
// line of opusinfo's report that describes the bit rate.
TEST(QuarnelOpus, RateControlOptionsReachTheEncoder)
{
    struct CCase {
        std::vector<std::string> options;
        const char *pszInfo; // in opusinfo's bit-rate line, or "" for none
    };
    const CCase cases[] = {
        {{"--hard-cbr", "--bitrate", "96k"}, "(hard-CBR)"},
        {{"--vbr"}, ""},
    };
    for (const CCase &c : cases) {
        CTempFolder dir;
        const std::string folder = dir.Path().string();
        WriteSoundFile(dir.File("in.wav"),
                       {48000, 2, SF_FORMAT_WAV | SF_FORMAT_PCM_16, MakeTone(48000, 2, 48000, 16), {}});
        std::vector<std::string> args = {"convert", "-q", "in.wav", "out.opus"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        const CQuarnelRun run = RunQuarnel(args, folder);
        ASSERT_EQ(run.nExitCode, 0) << run.err;
        const std::string info = RunShell("opusinfo " + ShellQuote(dir.File("out.opus")), folder).out;
        // The search is narrowed to this line so that the same letters elsewhere in the report
        // cannot decide the result. If no newline follows, the computed length is huge and substr
        // stops at the end of the text.
        const size_t line = info.find("Average bitrate");
        ASSERT_NE(line, std::string::npos) << info;
        const std::string bitRateLine = info.substr(line, info.find('\n', line) - line);
        // An empty pszInfo turns the check around: the line must then not mention CBR at all.
        if (c.pszInfo[0] != 0) {
            EXPECT_NE(bitRateLine.find(c.pszInfo), std::string::npos) << bitRateLine;
        } else {
            EXPECT_EQ(bitRateLine.find("CBR"), std::string::npos) << bitRateLine;
        }
    }
}

TEST(QuarnelOpus, RefusesWhatOpusDoesNotTakeBeforeAnyFileExists)
{
    struct CRefusal {
        std::vector<std::string> args;
        // In these rows 1 goes with a sample rate the output format does not have, and 2 with
        // options that exclude each other or do not belong to the format.
        int nExitCode;
        const char *pszMessage;
    };
    // The last row writes FLAC on purpose: it shows that an option meant for Opus is refused for
    // another format instead of being silently ignored.
    const CRefusal refusals[] = {
        {{"in.wav", "out.opus", "-r", "44100"},
         1,
         "out.opus: Ogg Opus output is 48000 Hz only, not 44100 Hz: leave out -r (any input is resampled) or give "
         "-r 48000"},
        {{"in.wav", "out.opus", "--vbr", "--hard-cbr"}, 2, "give one of --vbr, --cvbr and --hard-cbr"},
        {{"in.wav", "out.flac", "--cvbr"}, 2, "--cvbr is not used by flac (0x30010001) output; it is for opus"},
    };
    for (const CRefusal &r : refusals) {
        CTempFolder dir;
        const std::string folder = dir.Path().string();
        WriteSoundFile(dir.File("in.wav"),
                       {44100, 2, SF_FORMAT_WAV | SF_FORMAT_PCM_16, MakeTone(44100, 2, 1000, 16), {}});
        std::vector<std::string> args = {"convert"};
        args.insert(args.end(), r.args.begin(), r.args.end());
        const CQuarnelRun run = RunQuarnel(args, folder);
        EXPECT_EQ(run.nExitCode, r.nExitCode) << r.pszMessage;
        EXPECT_NE(run.err.find(r.pszMessage), std::string::npos) << run.err;
        // Apart from the run's own .run captures only in.wav may remain, so a partly written
        // output counts as a failure even when the exit code and message are right.
        size_t nFiles = 0;
        for (const auto &entry : std::filesystem::directory_iterator(dir.Path())) {
            nFiles += entry.path().filename().string().starts_with(".run") ? 0 : 1;
        }
        EXPECT_EQ(nFiles, 1u) << "only the input: " << r.pszMessage;
    }
}

} // namespace
