// End-to-end conversions through the quarnel binary, checked with independent readers.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cmath>
#include <filesystem>
#include <sstream>

#include "quarnel_process.h"
#include "test_audio.h"
#include "tests/support/temp_folder.h"

namespace {

namespace fs = std::filesystem;

// The bits of the output that soxi reports, and that flac -t accepts a FLAC file.
void ExpectIndependentReadersAgree(const std::string &path, const std::string &folder, int nRate, int nChannels,
                                   int nBits)
{
    // The three soxi calls print one line each, for example "44100\n2\n16\n". They are joined with
    // &&, so a failing call leaves the text short and the comparison fails.
    const std::string quoted = ShellQuote(path);
    const CQuarnelRun soxi = RunShell("soxi -r " + quoted + " && soxi -c " + quoted + " && soxi -b " + quoted, folder);
    EXPECT_EQ(soxi.out, std::to_string(nRate) + "\n" + std::to_string(nChannels) + "\n" + std::to_string(nBits) + "\n")
        << path;
    // flac -t decodes the whole file and compares the audio with the checksum in its header, which
    // goes further than the header fields soxi prints.
    if (path.ends_with(".flac")) {
        EXPECT_EQ(RunShell("flac -s -t " + ShellQuote(path), folder).nExitCode, 0) << path;
    }
}

TEST(QuarnelConvert, ResamplesTo44100AndConvertsChannels)
{
    CTempFolder dir;
    const int64_t nFrames = 48000;
    WriteSoundFile(dir.File("tone.wav"),
                   {48000, 2, SF_FORMAT_WAV | SF_FORMAT_PCM_16, MakeTone(48000, 2, nFrames, 16), {}});
    // The same conversion runs to WAV and to FLAC, with the format taken from each output's name.
    for (const char *output : {"tone-44k.wav", "tone-44k.flac"}) {
        const CQuarnelRun run =
            RunQuarnel({"convert", "--progress", "tone.wav", output, "-r", "44100"}, dir.Path().string());
        ASSERT_EQ(run.nExitCode, 0) << run.err;
        // Progress redraws its line with a carriage return, so the text is looked for after \r
        // rather than after a newline.
        EXPECT_NE(run.err.find("\rtone.wav  "), std::string::npos) << run.err;
        EXPECT_NE(run.err.find("%"), std::string::npos) << run.err;
        EXPECT_NE(run.err.find("converted 1 file (1.0 s of audio) in "), std::string::npos) << run.err;
        const CSoundData read = ReadSoundFile(dir.File(output));
        EXPECT_EQ(read.nRate, 44100);
        const auto nOutFrames = static_cast<int64_t>(read.samples.size() / 2);
        // One second of input gives 48000 x 44100 / 48000 = 44100 frames. The 64 frames of
        // tolerance leave room for what the resampler adds or drops at the ends.
        EXPECT_NEAR(static_cast<double>(nOutFrames), 44100.0, 64.0) << output;
        // The 440 Hz tone keeps its level: about half of full scale, RMS 0.35.
        double dSum = 0.0;
        // Samples are interleaved, so a step of 2 reads the left channel only. The first and last
        // 2000 samples, 1000 frames each, are left out to keep the edges of the resampled signal
        // from affecting the level.
        for (size_t i = 2000; i < read.samples.size() - 2000; i += 2) {
            // Samples span the full 32-bit range whatever the file's bit depth, so dividing by
            // 2^31 gives values from -1 to 1.
            const double v = read.samples[i] / 2147483648.0;
            dSum += v * v;
        }
        // A sine with a peak of 0.5 has an RMS of 0.5 / sqrt(2) = 0.3536. The divisor is the
        // number of values summed: 88200 samples would give (88200 - 4000) / 2 = 42100.
        EXPECT_NEAR(std::sqrt(dSum / static_cast<double>((read.samples.size() - 4000) / 2)), 0.3536, 0.01);
        ExpectIndependentReadersAgree(dir.File(output), dir.Path().string(), 44100, 2, 16);
    }

    // Without -r the rate stays at 48000 Hz, so nothing is resampled and the samples can be
    // compared exactly.
    const CQuarnelRun mono =
        RunQuarnel({"convert", "-q", "-c", "1", "--mix", "first", "tone.wav", "left.wav"}, dir.Path().string());
    ASSERT_EQ(mono.nExitCode, 0) << mono.err;
    const CSoundData stereo = ReadSoundFile(dir.File("tone.wav"));
    const CSoundData left = ReadSoundFile(dir.File("left.wav"));
    ASSERT_EQ(left.nChannels, 1);
    ASSERT_EQ(left.samples.size(), stereo.samples.size() / 2);
    // Frame i of the mono file must equal sample 2 * i of the stereo one, the first channel taken
    // over unchanged and not averaged with the second.
    for (size_t i = 0; i < left.samples.size(); ++i) {
        ASSERT_EQ(left.samples[i], stereo.samples[2 * i]) << i;
    }

    // The way back: going from one channel to two must copy each sample into both channels at the
    // same level.
    const CQuarnelRun back = RunQuarnel({"convert", "-q", "-c", "2", "left.wav", "twice.wav"}, dir.Path().string());
    ASSERT_EQ(back.nExitCode, 0) << back.err;
    const CSoundData twice = ReadSoundFile(dir.File("twice.wav"));
    ASSERT_EQ(twice.samples.size(), 2 * left.samples.size());
    for (size_t i = 0; i < left.samples.size(); ++i) {
        ASSERT_EQ(twice.samples[2 * i], left.samples[i]) << i;
        ASSERT_EQ(twice.samples[2 * i + 1], left.samples[i]) << i;
    }
}

TEST(QuarnelConvert, ReadsStandardInputFromFilesAndPipes)
{
    CTempFolder dir;
    // The file stores 24 bits, but the tone is made with 16-bit precision, so the lowest 8 bits
    // carry nothing and a reduction to 16 bits can be lossless.
    const CSoundData written{44100, 2, SF_FORMAT_WAV | SF_FORMAT_PCM_24, MakeTone(44100, 2, 10000, 16), {}};
    WriteSoundFile(dir.File("in24.wav"), written);
    // "-" reads standard input, here redirected from a file, which can be seeked. --no-dither
    // matters: dither noise would change samples and break the exact comparison below.
    const CQuarnelRun run = RunQuarnel({"convert", "-q", "-b", "16", "--no-dither", "-", "out.wav"},
                                       dir.Path().string(), dir.File("in24.wav"));
    ASSERT_EQ(run.nExitCode, 0) << run.err;
    const CSoundData read = ReadSoundFile(dir.File("out.wav"));
    EXPECT_EQ(read.nFormat & SF_FORMAT_SUBMASK, SF_FORMAT_PCM_16);
    EXPECT_EQ(read.samples, written.samples);

    // Here standard input is a real pipe, which cannot be seeked, so the WAV has to be read
    // strictly from front to back.
    const CQuarnelRun piped = RunShell("cd " + ShellQuote(dir.Path().string()) + " && cat in24.wav | " +
                                           ShellQuote(QUARNEL_EXE) + " convert -q - piped.flac",
                                       dir.Path().string());
    ASSERT_EQ(piped.nExitCode, 0) << piped.err;
    const CSoundData fromPipe = ReadSoundFile(dir.File("piped.flac"));
    // No -b was given, so the output keeps the 24 bits of the piped input.
    EXPECT_EQ(fromPipe.nFormat & SF_FORMAT_SUBMASK, SF_FORMAT_PCM_24);
    EXPECT_EQ(fromPipe.samples, written.samples);
}

TEST(QuarnelConvert, JsonDescribesEveryFile)
{
    CTempFolder dir;
    WriteSoundFile(dir.File("in.wav"), {48000, 1, SF_FORMAT_WAV | SF_FORMAT_PCM_16, MakeTone(48000, 1, 24000, 16), {}});
    const CQuarnelRun run =
        RunQuarnel({"convert", "--json", "-q", "--tag", "title=Tone", "-r", "44100", "-c", "2", "in.wav", "out.flac"},
                   dir.Path().string());
    ASSERT_EQ(run.nExitCode, 0) << run.err;
    const nlohmann::json json = nlohmann::json::parse(run.out);
    EXPECT_EQ(json["input"], "in.wav");
    EXPECT_EQ(json["output"], "out.flac");
    EXPECT_EQ(json["format"], "flac");
    EXPECT_EQ(json["format_value"], 0x30010001);
    EXPECT_EQ(json["input_rate"], 48000);
    EXPECT_EQ(json["output_rate"], 44100);
    EXPECT_EQ(json["input_channels"], 1);
    EXPECT_EQ(json["output_channels"], 2);
    EXPECT_EQ(json["bits"], 16);
    EXPECT_EQ(json["writer_status"], 0);
    EXPECT_EQ(json["result"], "ok");
    // 24000 frames at 48000 Hz last 500 ms; resampling may move the end slightly, hence the 2 ms
    // of tolerance.
    EXPECT_NEAR(json["duration_ms"].get<double>(), 500.0, 2.0);
    const CSoundData read = ReadSoundFile(dir.File("out.flac"));
    // About 22050 frames x 2 channels = 44100 samples are due, but the resampler decides the exact
    // number, so the test asks only for more than none.
    EXPECT_GT(json["samples_written"].get<uint64_t>(), 0u);
    // contains() is used because json is const, and operator[] on a const object must not be given
    // a key that is missing.
    EXPECT_FALSE(json.contains("error"));
}

TEST(QuarnelConvert, SeveralInputsRunInParallelAndOneFailureStopsNoOther)
{
    CTempFolder dir;
    fs::create_directory(dir.Path() / "out");
    std::vector<std::string> args = {"convert", "--json", "-q", "-j", "3", "-f", "flac", "-o", "out"};
    std::vector<CSoundData> inputs;
    for (int i = 0; i < 5; ++i) {
        const std::string name = "in" + std::to_string(i) + ".wav";
        // Each input has its own length, from 5000 to 9000 frames, so outputs mixed up between
        // parallel jobs would not compare equal.
        inputs.push_back({44100, 2, SF_FORMAT_WAV | SF_FORMAT_PCM_16, MakeTone(44100, 2, 5000 + 1000 * i, 16), {}});
        WriteSoundFile(dir.File(name), inputs.back());
        args.push_back(name);
    }
    // Nine arguments come before the inputs, so position 11 lies between in1.wav and in2.wav: good
    // files stand on both sides of the failing one.
    args.insert(args.begin() + 11, "missing.wav");
    const CQuarnelRun run = RunQuarnel(args, dir.Path().string());
    // One failed input is enough to make the whole run exit with 1, although the other five
    // succeed.
    EXPECT_EQ(run.nExitCode, 1);
    EXPECT_NE(run.err.find("missing.wav: no such file"), std::string::npos) << run.err;
    size_t nLines = 0;
    std::istringstream lines(run.out);
    // Parallel jobs may finish in any order, so each result is judged by the input it names, not
    // by its position. Each line must also parse by itself, which fails if two jobs mix their
    // output.
    for (std::string line; std::getline(lines, line); ++nLines) {
        const nlohmann::json json = nlohmann::json::parse(line);
        EXPECT_EQ(json["result"], json["input"] == "missing.wav" ? "failed" : "ok") << line;
    }
    EXPECT_EQ(nLines, 6u);
    for (int i = 0; i < 5; ++i) {
        // FLAC is lossless and rate, channels and bits are unchanged, so every sample must match.
        EXPECT_EQ(ReadSoundFile(dir.File("out/in" + std::to_string(i) + ".flac")).samples, inputs[i].samples) << i;
    }
    EXPECT_FALSE(fs::exists(dir.Path() / "out" / "missing.flac"));
    // Exactly five entries may be in the folder, so a temporary or partial file left behind would
    // fail the test too.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.Path() / "out"), fs::directory_iterator()), 5);
}

} // namespace

// The bundled components' values are 44100 Hz stereo only: another rate or
// channel count is refused with the limit named; without -r and -c any input
// is made 44100 Hz stereo.
TEST(QuarnelConvert, BundledFormatsRefuseAnotherRateOrChannelCount)
{
    CTempFolder dir;
    const std::string folder = dir.Path().string();
    // The input is neither 44100 Hz nor stereo, so the successful runs below have to convert both.
    WriteSoundFile(dir.File("tone.wav"),
                   {48000, 1, SF_FORMAT_WAV | SF_FORMAT_PCM_16, MakeTone(48000, 1, 24000, 16), {}});
    const CQuarnelRun rate =
        RunQuarnel({"convert", "-q", "-f", "0x00010010", "-r", "48000", "tone.wav", "bad.ogg"}, folder);
    // The command line itself is well formed, so this refusal counts as a failed conversion with
    // exit code 1, not 2.
    EXPECT_EQ(rate.nExitCode, 1);
    EXPECT_NE(rate.err.find("0x00010010 output is 44100 Hz stereo only: leave out -r or give -r 44100"),
              std::string::npos)
        << rate.err;
    const CQuarnelRun channels =
        RunQuarnel({"convert", "-q", "-f", "0x10040002", "-c", "1", "tone.wav", "bad.m4a"}, folder);
    EXPECT_NE(channels.err.find("0x10040002 output is 44100 Hz stereo only: leave out -c or give -c 2"),
              std::string::npos)
        << channels.err;
    EXPECT_FALSE(fs::exists(dir.Path() / "bad.ogg"));
    EXPECT_FALSE(fs::exists(dir.Path() / "bad.m4a"));
    // Opus always decodes at 48000 Hz.
    for (const auto &[pszValue, pszShape] :
         {std::pair{"0x00010010", "44100,2\n"}, std::pair{"0x00040010", "48000,2\n"},
          std::pair{"0x10040002", "44100,2\n"}, std::pair{"0x10040018", "44100,2\n"}}) {
        // The ending .out names no format, which leaves the choice to the value given with -f.
        const std::string output = std::string("good") + pszValue + ".out";
        const CQuarnelRun good = RunQuarnel({"convert", "-q", "-f", pszValue, "tone.wav", output}, folder);
        ASSERT_EQ(good.nExitCode, 0) << pszValue << ": " << good.err;
        // csv=p=0 drops the section name from ffprobe's line, leaving just the rate and the
        // channel count, as in "44100,2".
        EXPECT_EQ(RunShell("ffprobe -v error -show_entries stream=sample_rate,channels -of csv=p=0 " +
                               ShellQuote(dir.File(output)),
                           folder)
                      .out,
                  pszShape)
            << pszValue;
    }
}
