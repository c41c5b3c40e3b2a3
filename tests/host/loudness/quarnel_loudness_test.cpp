// quarnel info --loudness on files made with sox, against ffmpeg's ebur128
// filter (an independent meter) on the same files: integrated loudness and
// range within 0.1 LU, peaks within 0.2 dB. ffmpeg prints one decimal, so its
// own rounding takes up to 0.05 of that.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cmath>
#include <cstdlib>
#include <sstream>
#include <vector>

#include "tests/host/quarnel_process.h"
#include "tests/support/case_name.h"
#include "tests/support/temp_folder.h"

namespace {

// Every figure starts as NAN, and a comparison with NAN fails, so one that was never filled in
// cannot pass for a match.
struct CFigures {
    double dIntegratedLufs = NAN;
    double dRangeLu = NAN;
    double dTruePeakDbtp = NAN;
    double dSamplePeakDbfs = NAN;
};

// The number after the first `label` that follows `after` in text.
double NumberAfter(const std::string &text, const std::string &after, const std::string &label)
{
    // If the heading is missing, npos is passed on and the second search is skipped, so the result
    // is NAN and not a number from another section.
    const size_t start = text.find(after);
    const size_t at = start == std::string::npos ? start : text.find(label, start);
    return at == std::string::npos ? NAN : std::strtod(text.c_str() + at + label.size(), nullptr);
}

CFigures FfmpegFigures(const std::string &folder, const std::string &name)
{
    // Both kinds of peak are asked for, and framelog=verbose keeps the per-frame lines, which
    // repeat the summary's labels, out of the normal log. stderr goes to the captured output
    // before stdout is dropped.
    const CQuarnelRun run =
        RunShell("cd " + ShellQuote(folder) + " && ffmpeg -hide_banner -nostats -i " + ShellQuote(name) +
                     " -af ebur128=peak=true+sample:framelog=verbose -f null - 2>&1 >/dev/null",
                 folder);
    EXPECT_EQ(run.nExitCode, 0) << run.out;
    CFigures figures;
    figures.dIntegratedLufs = NumberAfter(run.out, "Summary:", "I:");
    figures.dRangeLu = NumberAfter(run.out, "Summary:", "LRA:");
    // Both peaks are printed under the same label, "Peak:", so only the heading before it tells
    // them apart. The search is case-sensitive, so the small "peak:" of the heading itself does
    // not match.
    figures.dSamplePeakDbfs = NumberAfter(run.out, "Sample peak:", "Peak:");
    figures.dTruePeakDbtp = NumberAfter(run.out, "True peak:", "Peak:");
    return figures;
}

// For measured audio only: get<double> throws on a null, which is what silence has for its
// loudness and peaks, and at() throws when a key is absent, as in a failed result.
CFigures JsonFigures(const nlohmann::json &object)
{
    CFigures figures;
    figures.dIntegratedLufs = object.at("loudness_lufs").get<double>();
    figures.dRangeLu = object.at("loudness_range_lu").get<double>();
    figures.dTruePeakDbtp = object.at("true_peak_dbtp").get<double>();
    figures.dSamplePeakDbfs = object.at("sample_peak_dbfs").get<double>();
    return figures;
}

void ExpectNearFfmpeg(const CFigures &ours, const CFigures &ffmpeg)
{
    EXPECT_NEAR(ours.dIntegratedLufs, ffmpeg.dIntegratedLufs, 0.1);
    EXPECT_NEAR(ours.dRangeLu, ffmpeg.dRangeLu, 0.1);
    EXPECT_NEAR(ours.dTruePeakDbtp, ffmpeg.dTruePeakDbtp, 0.2);
    EXPECT_NEAR(ours.dSamplePeakDbfs, ffmpeg.dSamplePeakDbfs, 0.2);
}

// The order of the lines is kept, and the tests rely on it: they find a file's object by its place
// on the command line, with the album last.
std::vector<nlohmann::json> JsonLines(const std::string &out)
{
    std::vector<nlohmann::json> objects;
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);) {
        objects.push_back(nlohmann::json::parse(line));
    }
    return objects;
}

void Sox(const std::string &folder, const std::string &arguments)
{
    // -R gives the same noise on every run, which keeps the comparison of the two meters
    // repeatable.
    const CQuarnelRun run = RunShell("cd " + ShellQuote(folder) + " && sox -R " + arguments, folder);
    // ASSERT returns from this helper only, so callers wrap it in ASSERT_NO_FATAL_FAILURE to stop
    // the test when its input could not be made.
    ASSERT_EQ(run.nExitCode, 0) << arguments << "\n" << run.err;
}

// Noise is low-passed at 10 kHz: near the Nyquist rate the two meters' true-peak
// interpolators differ by more than the tolerance, and neither is wrong.
struct CSignalCase {
    const char *pszName;
    const char *pszSox; // writes in.wav
    // A 1 kHz sine at -20 dB in both channels measures -20 LUFS. In mono there is half the power,
    // 10 * log10(2) = 3.01 dB less, hence -23.01.
    double dKnownLufs;  // what the signal measures by definition, or NAN
};

// Most signals are steady and have next to no loudness range. LevelSteps is there for the range
// and the gates: each ':' starts another sox effects chain whose audio follows in the same file,
// giving 10 s each at -26, -6 and -16 dB.
const CSignalCase kSignalCases[] = {
    {"Sine44kStereo16", "-n -r 44100 -c 2 -b 16 in.wav synth 10 sine 1000 vol -20dB", -20.0},
    {"Sine48kMono24", "-n -r 48000 -c 1 -b 24 in.wav synth 10 sine 1000 vol -20dB", -23.01},
    {"Sine48kStereoFloat", "-n -r 48000 -c 2 -e floating-point -b 32 in.wav synth 10 sine 1000 vol -6dB", -6.0},
    {"Pink44kMono16", "-n -r 44100 -c 1 -b 16 in.wav synth 10 pinknoise lowpass 10k vol -6dB", NAN},
    {"Pink48kStereo24", "-n -r 48000 -c 2 -b 24 in.wav synth 10 pinknoise lowpass 10k vol -12dB", NAN},
    {"Quiet48kStereo16", "-n -r 48000 -c 2 -b 16 in.wav synth 10 pinknoise lowpass 10k vol -45dB", NAN},
    {"Loud44kStereo16", "-n -r 44100 -c 2 -b 16 in.wav synth 10 pinknoise lowpass 10k gain -n -0.2", NAN},
    {"LevelSteps44kStereo16",
     "-n -r 44100 -c 2 -b 16 in.wav synth 10 pinknoise lowpass 10k vol -26dB : synth 10 pinknoise lowpass 10k "
     "vol -6dB : synth 10 pinknoise lowpass 10k vol -16dB",
     NAN},
    // Quiet tones and noise in front (L, R, C), a loud 60 Hz tone in the LFE (not counted), and the loudness
    // mostly in the surrounds (tones in Ls and Rs, both +1.5 dB).
    {"Surround51At48k",
     "-n -r 48000 -c 6 -b 16 in.wav synth 10 sine 1000 sine 1200 pinknoise sine 60 sine 800 sine 1500 lowpass 10k "
     "remix 1v0.05 2v0.05 3v0.05 4v0.9 5v0.5 6v0.5",
     NAN},
};

// Each case makes its own in.wav in its own folder, so the cases do not depend on one another.
class QuarnelLoudness : public ::testing::TestWithParam<CSignalCase> {};

TEST_P(QuarnelLoudness, MeasuresAsFfmpegDoes)
{
    const CSignalCase &c = GetParam();
    CTempFolder dir;
    const std::string folder = dir.Path().string();
    ASSERT_NO_FATAL_FAILURE(Sox(folder, c.pszSox));
    const CQuarnelRun run = RunQuarnel({"info", "--loudness", "--json", "in.wav"}, folder);
    ASSERT_EQ(run.nExitCode, 0) << run.err;
    const std::vector<nlohmann::json> objects = JsonLines(run.out);
    // One input without --album gives exactly one line; an extra album line would show here.
    ASSERT_EQ(objects.size(), 1u) << run.out;
    EXPECT_EQ(objects[0]["input"], "in.wav");
    EXPECT_EQ(objects[0]["result"], "ok");
    const CFigures ours = JsonFigures(objects[0]);
    ExpectNearFfmpeg(ours, FfmpegFigures(folder, "in.wav"));
    // Where the answer is known by calculation it is checked directly too, and more tightly, so
    // that two meters sharing an error would not pass by agreeing.
    if (!std::isnan(c.dKnownLufs)) {
        EXPECT_NEAR(ours.dIntegratedLufs, c.dKnownLufs, 0.05);
    }
}

INSTANTIATE_TEST_SUITE_P(Loudness, QuarnelLoudness, ::testing::ValuesIn(kSignalCases), CaseName());

TEST(QuarnelLoudnessAlbum, IsTheFilesPlayedTogether)
{
    CTempFolder dir;
    const std::string folder = dir.Path().string();
    ASSERT_NO_FATAL_FAILURE(Sox(folder, "-n -r 44100 -c 2 -b 16 a.wav synth 10 pinknoise lowpass 10k vol -14dB"));
    ASSERT_NO_FATAL_FAILURE(Sox(folder, "-n -r 44100 -c 2 -b 16 b.wav synth 10 pinknoise lowpass 10k vol -6dB"));
    // The two files joined end to end are what the album figure must equal when ffmpeg measures
    // them as one.
    ASSERT_NO_FATAL_FAILURE(Sox(folder, "a.wav b.wav played.wav"));

    const CQuarnelRun run = RunQuarnel({"info", "--loudness", "--album", "--json", "a.wav", "b.wav"}, folder);
    ASSERT_EQ(run.nExitCode, 0) << run.err;
    const std::vector<nlohmann::json> objects = JsonLines(run.out);
    // One object per file in the order given, then one for the album.
    ASSERT_EQ(objects.size(), 3u) << run.out;
    const CFigures a = JsonFigures(objects[0]);
    const CFigures b = JsonFigures(objects[1]);
    const nlohmann::json &album = objects[2];
    EXPECT_EQ(album["album"], true);
    EXPECT_EQ(album["files"], 2);
    EXPECT_EQ(album["result"], "ok");
    const CFigures together = JsonFigures(album);
    ExpectNearFfmpeg(together, FfmpegFigures(folder, "played.wav"));
    // The files are 8 dB apart, so with equal lengths the mean energy lies about 2.4 dB under the
    // louder and 5.6 dB over the quieter. The margins of 1 dB rule out an album figure that merely
    // repeats one file.
    EXPECT_GT(together.dIntegratedLufs, a.dIntegratedLufs + 1.0);
    EXPECT_LT(together.dIntegratedLufs, b.dIntegratedLufs - 1.0);
    // Exact equality is meant: the album's peak is the larger of the files' peaks and must be
    // printed as the same number.
    EXPECT_EQ(together.dTruePeakDbtp, std::max(a.dTruePeakDbtp, b.dTruePeakDbtp));
    EXPECT_EQ(together.dSamplePeakDbfs, std::max(a.dSamplePeakDbfs, b.dSamplePeakDbfs));
}

TEST(QuarnelLoudnessAlbum, TextShowsEachFileThenTheAlbum)
{
    CTempFolder dir;
    const std::string folder = dir.Path().string();
    ASSERT_NO_FATAL_FAILURE(Sox(folder, "-n -r 48000 -c 2 -b 16 one.wav synth 5 sine 1000 vol -20dB"));
    ASSERT_NO_FATAL_FAILURE(Sox(folder, "-n -r 48000 -c 2 -b 16 two.wav synth 5 sine 1000 vol -20dB"));
    const CQuarnelRun run = RunQuarnel({"info", "--loudness", "--album", "one.wav", "two.wav"}, folder);
    ASSERT_EQ(run.nExitCode, 0) << run.err;
    // The same block serves for the files and the album: loudness averages over time, so two equal
    // files together still measure -20.0 and not 3 dB more. The peaks are -20.0 as well, because a
    // 1 kHz sine at 48 kHz has a sample on each crest.
    const std::string block = "  loudness     -20.0 LUFS\n  range        0.0 LU\n  true peak    -20.0 dBTP\n"
                              "  sample peak  -20.0 dBFS\n";
    // The whole output is compared, so the blank line before each later block and the file count
    // in the album's heading are part of the format.
    EXPECT_EQ(run.out, "one.wav\n" + block + "\ntwo.wav\n" + block + "\nalbum (2 files)\n" + block);
}

TEST(QuarnelLoudnessErrors, EmptyTruncatedAndMissingFilesFailAlone)
{
    CTempFolder dir;
    const std::string folder = dir.Path().string();
    ASSERT_NO_FATAL_FAILURE(Sox(folder, "-n -r 44100 -c 2 -b 16 good.flac synth 10 pinknoise vol -10dB"));
    // The empty file has no bytes at all. The cut one keeps the first half of a valid FLAC, so it
    // opens normally and fails only while its audio is being read.
    ASSERT_EQ(RunShell("cd " + ShellQuote(folder) +
                           " && : > empty.wav && head -c $(( $(stat -c %s good.flac) / 2 )) good.flac > cut.flac",
                       folder)
                  .nExitCode,
              0);

    CQuarnelRun run = RunQuarnel(
        {"info", "--loudness", "--album", "--json", "good.flac", "empty.wav", "cut.flac", "none.wav"}, folder);
    // Some files failing gives 1, while wrong usage gives 2 below. The good file is still measured
    // and reported.
    EXPECT_EQ(run.nExitCode, 1);
    // Compared in full: one message per failed file in the order given, and the album's last,
    // since it can be judged only after all of them.
    EXPECT_EQ(run.err, "quarnel: empty.wav: the file is empty: there is no audio to measure\n"
                       "quarnel: cut.flac: cannot read all of its audio (Error : flac decoder lost sync): the file "
                       "may be damaged or truncated; its loudness is not measured\n"
                       "quarnel: none.wav: no such file\n"
                       "quarnel: album: not measured: 3 of the 4 files could not be measured\n");
    const std::vector<nlohmann::json> objects = JsonLines(run.out);
    ASSERT_EQ(objects.size(), 5u) << run.out;
    EXPECT_EQ(objects[0]["result"], "ok");
    EXPECT_TRUE(objects[0]["loudness_lufs"].is_number());
    // Objects 1 to 3 are the failed files. Each still gets a line, so the output matches the
    // arguments one for one, but the loudness key is left out altogether and not set to null,
    // which stands for silence.
    for (size_t i = 1; i < 4; ++i) {
        EXPECT_EQ(objects[i]["result"], "failed") << objects[i];
        EXPECT_FALSE(objects[i].contains("loudness_lufs")) << objects[i];
    }
    EXPECT_EQ(objects[4]["album"], true);
    // One good file is not enough: an album with a missing part gets no figure, because a loudness
    // of the rest would pass for that of the whole.
    EXPECT_EQ(objects[4]["result"], "failed");
    EXPECT_EQ(objects[4]["error"], "album: not measured: 3 of the 4 files could not be measured");
    EXPECT_FALSE(objects[4].contains("loudness_lufs"));

    run = RunQuarnel({"info", "--album", "good.flac"}, folder);
    EXPECT_EQ(run.nExitCode, 2);
    EXPECT_NE(run.err.find("info --album goes with --loudness"), std::string::npos) << run.err;
}

TEST(QuarnelLoudnessErrors, SilenceHasNoLoudnessAndNoPeak)
{
    CTempFolder dir;
    const std::string folder = dir.Path().string();
    // -D turns dithering off, so the samples are exact zeros and not low-level noise that would
    // have a peak of its own. Trimming sox's endless null input gives 5 s of silence.
    ASSERT_NO_FATAL_FAILURE(Sox(folder, "-D -n -r 48000 -c 2 -b 16 silence.wav trim 0 5"));
    CQuarnelRun run = RunQuarnel({"info", "--loudness", "--json", "silence.wav"}, folder);
    // Silence is a valid measurement, not an error, so the exit code is 0.
    ASSERT_EQ(run.nExitCode, 0) << run.err;
    const nlohmann::json object = nlohmann::json::parse(run.out);
    // JSON has no way to write minus infinity, so loudness and peaks are null. The range remains a
    // real number, 0, as nothing varies.
    EXPECT_TRUE(object["loudness_lufs"].is_null()) << object;
    EXPECT_EQ(object["loudness_range_lu"], 0.0) << object;
    EXPECT_TRUE(object["true_peak_dbtp"].is_null()) << object;
    EXPECT_TRUE(object["sample_peak_dbfs"].is_null()) << object;
    run = RunQuarnel({"info", "--loudness", "silence.wav"}, folder);
    // The text form can show what JSON cannot, so the same three figures appear here as -inf.
    EXPECT_EQ(run.out, "silence.wav\n  loudness     -inf LUFS\n  range        0.0 LU\n  true peak    -inf dBTP\n"
                       "  sample peak  -inf dBFS\n");
}

} // namespace
