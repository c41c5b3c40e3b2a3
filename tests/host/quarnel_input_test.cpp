// What quarnel does to the samples on the way in: widths, dither, channel mixing,
// gain and clipping, other input rates, other containers and standard input.
// Checked against sox's own conversions and with libsndfile.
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

CQuarnelRun Shell(const CTempFolder &dir, const std::string &commandLine)
{
    // Commands can use bare file names, because the change of folder applies to everything chained
    // after it with && or a pipe.
    return RunShell("cd " + ShellQuote(dir.Path().string()) + " && " + commandLine, dir.Path().string());
}

struct CLevels {
    // In dB below full scale. 0.0 is also what remains if sox printed no such line, and it would
    // read as a full-scale signal.
    double dPeakDb = 0.0;
    double dRmsDb = 0.0;
};

// Peak and RMS level of the whole file, all channels, as sox stats measures them.
CLevels SoxLevels(const CTempFolder &dir, const std::string &name)
{
    // sox prints its statistics on standard error; the redirection puts them into stats.out, which
    // is what gets parsed.
    const CQuarnelRun stats = Shell(dir, "sox " + ShellQuote(name) + " -n stats 2>&1");
    CLevels levels;
    std::istringstream lines(stats.out);
    for (std::string line; std::getline(lines, line);) {
        std::istringstream words(line);
        std::string a;
        std::string b;
        std::string c;
        // A line looks like "Pk lev dB -6.02 -6.02 -6.02": three words, then the overall value,
        // then one value per channel. The first number after the words is therefore the one for
        // the whole file.
        words >> a >> b >> c;
        double dValue = 0.0;
        words >> dValue;
        // Both words are tested because sox prints other lines that begin with RMS, such as "RMS
        // Pk dB" and "RMS Tr dB".
        if (a == "Pk" && b == "lev") {
            levels.dPeakDb = dValue;
        } else if (a == "RMS" && b == "lev") {
            levels.dRmsDb = dValue;
        }
    }
    return levels;
}

// RMS level in dB of one channel of samples at full 32-bit scale.
double ChannelRmsDb(const CSoundData &data, int nChannel)
{
    double dSum = 0.0;
    size_t n = 0;
    // Samples are interleaved, so starting at nChannel and stepping by the channel count stays on
    // one channel. nChannel counts from 0.
    for (size_t i = static_cast<size_t>(nChannel); i < data.samples.size(); i += static_cast<size_t>(data.nChannels)) {
        const double v = data.samples[i] / 2147483648.0;
        dSum += v * v;
        ++n;
    }
    // The tiny addend keeps the logarithm finite: pure silence gives -300 dB instead of minus
    // infinity. A sine of amplitude 0.5 has a mean square of 0.125 and gives -9.03 dB.
    return 10.0 * std::log10(dSum / static_cast<double>(n) + 1e-30);
}

// A frame is one sample of every channel: 88200 samples in stereo are 44100 frames.
int64_t Frames(const CSoundData &data) { return static_cast<int64_t>(data.samples.size()) / data.nChannels; }

nlohmann::json RunJson(const CTempFolder &dir, const std::vector<std::string> &args)
{
    std::vector<std::string> full = {"convert", "--json", "-q"};
    full.insert(full.end(), args.begin(), args.end());
    const CQuarnelRun run = RunQuarnel(full, dir.Path().string());
    // EXPECT and not ASSERT, since gtest's fatal assertions need a function returning void. After
    // a failed run the caller gets an empty object, and output that may not be JSON is never
    // parsed.
    EXPECT_EQ(run.nExitCode, 0) << run.err;
    // Parses the whole of standard output as one document, so args should name a single input.
    return run.nExitCode == 0 ? nlohmann::json::parse(run.out) : nlohmann::json::object();
}

struct CWidthCase {
    const char *pszName;
    const char *pszSoxEncoding; // sox options of the input
};

TEST(QuarnelInput, EveryInputWidthMatchesSoxsConversionAndSameWidthIsBitExact)
{
    // The names matter below: a leading f marks the float inputs, and the lossless cases are
    // picked by the full name.
    const CWidthCase inputs[] = {
        {"f32", "-b 32 -e floating-point"}, {"f64", "-b 64 -e floating-point"}, {"i32", "-b 32 -e signed-integer"},
        {"i24", "-b 24 -e signed-integer"}, {"i16", "-b 16 -e signed-integer"}, {"u8", "-b 8 -e unsigned-integer"},
    };
    CTempFolder dir;
    for (const CWidthCase &input : inputs) {
        const std::string in = std::string(input.pszName) + ".wav";
        // One second with 440 Hz on the left and 660 Hz on the right, both at half of full scale,
        // which puts the peak at 20 log10(0.5) = -6.02 dB.
        ASSERT_EQ(Shell(dir, std::string("sox -n -r 44100 -c 2 ") + input.pszSoxEncoding + " " + in +
                                 " synth 1 sine 440 sine 660 vol 0.5")
                      .nExitCode,
                  0);
        for (int nBits : {16, 24}) {
            const std::string ours = std::string(input.pszName) + "-q" + std::to_string(nBits) + ".wav";
            const std::string sox = std::string(input.pszName) + "-s" + std::to_string(nBits) + ".wav";
            const CQuarnelRun run =
                RunQuarnel({"convert", "-q", "-b", std::to_string(nBits), in, ours}, dir.Path().string());
            ASSERT_EQ(run.nExitCode, 0) << ours << ": " << run.err;
            // sox reduces the width in its own way and may add its own dither, so the two results
            // are compared by level, within 0.1 dB, and not sample by sample.
            ASSERT_EQ(Shell(dir, "sox " + in + " -b " + std::to_string(nBits) + " " + sox).nExitCode, 0);
            const CLevels ourLevels = SoxLevels(dir, ours);
            const CLevels soxLevels = SoxLevels(dir, sox);
            EXPECT_NEAR(ourLevels.dPeakDb, soxLevels.dPeakDb, 0.1) << ours;
            EXPECT_NEAR(ourLevels.dRmsDb, soxLevels.dRmsDb, 0.1) << ours;
            // The comparison with sox shows that the two agree; this pins the absolute level, so
            // that a float value of 1.0 has to mean full scale.
            if (input.pszName[0] == 'f') {
                EXPECT_NEAR(ourLevels.dPeakDb, -6.02, 0.05) << ours << ": float is read at full scale";
            }
            const CSoundData original = ReadSoundFile(dir.File(in));
            // Lossless where the output is at least as wide as the input: 8 and 16 bits into
            // either width, 24 bits into 24 only. Samples are held at 32-bit full scale, so a
            // value that was merely widened still compares equal.
            const bool bLossless = std::string(input.pszName) == "u8" || std::string(input.pszName) == "i16" ||
                                   (std::string(input.pszName) == "i24" && nBits == 24);
            if (bLossless) {
                EXPECT_EQ(ReadSoundFile(dir.File(ours)).samples, original.samples) << ours << " is not bit-exact";
            }
        }
    }
}

// The error of a 24-to-16-bit conversion, in 16-bit LSB, against the exact input.
std::vector<double> ConversionError(const CSoundData &in, const CSoundData &out)
{
    std::vector<double> error(in.samples.size());
    for (size_t i = 0; i < error.size(); ++i) {
        // One 16-bit step is 65536 at 32-bit scale. An input of 76800 lies at 1.17 steps; if it
        // comes out as 65536, one step, the error is -0.17. The loop runs over the input's length,
        // so out must have at least as many samples.
        error[i] = (out.samples[i] - static_cast<double>(in.samples[i])) / 65536.0;
    }
    return error;
}

TEST(QuarnelInput, WidthReductionIsDitheredWithoutOffsetAndWithAFlatSpectrum)
{
    CTempFolder dir;
    const int nRate = 44100;
    const int64_t nFrames = 10 * nRate;
    CSoundData in{nRate, 1, SF_FORMAT_WAV | SF_FORMAT_PCM_24, {}, {}};
    for (int64_t i = 0; i < nFrames; ++i) {
        // 997 shares no factor with 44100, so the sine repeats only after a full second and its
        // samples fall on many different fractions of a 16-bit step. The amplitude of 0.01 is
        // about 328 such steps.
        const double v = 0.01 * std::sin(2.0 * M_PI * 997.0 * static_cast<double>(i) / nRate);
        // Rounded to a whole 24-bit value first and then moved up by 8 bits. in.samples is thus
        // exactly what a 24-bit file can hold, and the error measured later comes from quarnel
        // alone.
        in.samples.push_back(static_cast<int32_t>(std::lround(v * 8388607.0)) * 256);
    }
    WriteSoundFile(dir.File("in24.wav"), in);
    for (const bool bDither : {true, false}) {
        // -y is needed because both rounds write out.flac.
        std::vector<std::string> args = {"convert", "-q", "-b", "16", "in24.wav", "out.flac", "-y"};
        if (!bDither) {
            args.push_back("--no-dither");
        }
        ASSERT_EQ(RunQuarnel(args, dir.Path().string()).nExitCode, 0);
        const std::vector<double> error = ConversionError(in, ReadSoundFile(dir.File("out.flac")));
        double dSum = 0.0;
        double dLow = 0.0;  // energy of e[n] + e[n+1]: the lower half of the band
        double dHigh = 0.0; // energy of e[n] - e[n+1]: the upper half
        double dMax = 0.0;
        // Sums of neighbours favour slow changes, differences favour fast ones. An error that
        // alternates between 0.3 and -0.3 adds nothing to dLow and 0.36 per pair to dHigh. White
        // noise feeds both equally.
        for (size_t i = 0; i + 1 < error.size(); ++i) {
            dSum += error[i];
            dLow += (error[i] + error[i + 1]) * (error[i] + error[i + 1]);
            dHigh += (error[i] - error[i + 1]) * (error[i] - error[i + 1]);
            dMax = std::max(dMax, std::fabs(error[i]));
        }
        // Cutting off the low byte instead of rounding would pull the mean to about -0.5 of a
        // step.
        EXPECT_NEAR(dSum / static_cast<double>(error.size()), 0.0, 0.05) << "dither " << bDither;
        if (bDither) {
            // A ratio of 0 dB means a flat spectrum. Dither shaped towards the high frequencies
            // would make dHigh the larger one and push the result below -1.
            EXPECT_NEAR(10.0 * std::log10(dLow / dHigh), 0.0, 1.0);
            // Rounding alone never errs by more than half a step, so a larger error proves that
            // noise was added. Noise of less than one step either way plus the rounding stays
            // under 1.5.
            EXPECT_GT(dMax, 0.5); // the dither is there
            EXPECT_LT(dMax, 1.5);
        } else {
            EXPECT_LE(dMax, 0.5); // rounded to nearest, never truncated
        }
    }
}

TEST(QuarnelInput, FewerChannelsAreMixedAndSurroundsFoldDownWithStandardGains)
{
    CTempFolder dir;
    // The merge gives a stereo file with silence on the left and the tone on the right.
    ASSERT_EQ(Shell(dir, "sox -n -r 48000 -c 1 -b 16 tone.wav synth 1 sine 1000 vol 0.5 && "
                         "sox -n -r 48000 -c 1 -b 16 silence.wav trim 0 1 && "
                         "sox -M silence.wav tone.wav right.wav")
                  .nExitCode,
              0);
    ASSERT_EQ(RunQuarnel({"convert", "-q", "-c", "1", "right.wav", "mono.wav"}, dir.Path().string()).nExitCode, 0);
    // Mixing to mono averages the channels: (0 + tone) / 2 is half the amplitude, 6.02 dB less. A
    // plain sum would leave the level unchanged.
    EXPECT_NEAR(SoxLevels(dir, "mono.wav").dPeakDb, SoxLevels(dir, "tone.wav").dPeakDb - 6.02, 0.1);

    // A tone on one channel at a time of a 5.1 file (WAVE order), folded to stereo.
    const double dMinus3 = 20.0 * std::log10(std::sqrt(0.5));
    // A marker for "nothing may arrive here", not a level to be measured; the loop compares
    // against it exactly and then applies a limit of its own.
    const double kSilent = -200.0;
    // One row per input channel, in the order front left, front right, centre, LFE, back left,
    // back right; the columns are the left and right outputs. The fronts pass unchanged, the
    // centre goes to both sides at -3.01 dB, the LFE is dropped and each back channel goes to its
    // own side at -3.01 dB.
    const double expected[6][2] = {{0.0, kSilent},     {kSilent, 0.0},     {dMinus3, dMinus3},
                                   {kSilent, kSilent}, {dMinus3, kSilent}, {kSilent, dMinus3}};
    const CSoundData tone = ReadSoundFile(dir.File("tone.wav"));
    const double dToneDb = ChannelRmsDb(tone, 0);
    for (int c = 0; c < 6; ++c) {
        // The vector starts out as zeros, so the five channels the loop below does not write stay
        // silent.
        CSoundData six{48000, 6, SF_FORMAT_WAV | SF_FORMAT_PCM_16, std::vector<int32_t>(tone.samples.size() * 6), {}};
        for (size_t i = 0; i < tone.samples.size(); ++i) {
            six.samples[i * 6 + static_cast<size_t>(c)] = tone.samples[i];
        }
        WriteSoundFile(dir.File("six.wav"), six);
        ASSERT_EQ(RunQuarnel({"convert", "-q", "-y", "-c", "2", "six.wav", "two.flac"}, dir.Path().string()).nExitCode,
                  0);
        const CSoundData two = ReadSoundFile(dir.File("two.flac"));
        ASSERT_EQ(two.nChannels, 2);
        for (int side = 0; side < 2; ++side) {
            // Measured against the tone itself, so its own level cancels out. The 0 dB expected
            // for the fronts also means that the fold-down is not scaled down as a whole to make
            // room for the sum.
            const double dGain = ChannelRmsDb(two, side) - dToneDb;
            if (expected[c][side] == kSilent) {
                // Digital silence would come out near -291 dB here. The looser limit also admits
                // faint noise such as 16-bit dither.
                EXPECT_LT(dGain, -70.0) << "channel " << c << " side " << side;
            } else {
                EXPECT_NEAR(dGain, expected[c][side], 0.1) << "channel " << c << " side " << side;
            }
        }
    }
}

TEST(QuarnelInput, GainWorksForEveryFormatAndClippingIsCounted)
{
    CTempFolder dir;
    const CSoundData in{44100, 2, SF_FORMAT_WAV | SF_FORMAT_PCM_16, MakeTone(44100, 2, 44100, 16), {}};
    WriteSoundFile(dir.File("in.wav"), in);
    ASSERT_EQ(RunQuarnel({"convert", "-q", "--gain", "-4.5", "in.wav", "g.wav"}, dir.Path().string()).nExitCode, 0);
    ASSERT_EQ(RunQuarnel({"convert", "-q", "--gain", "-4.5", "in.wav", "g.flac"}, dir.Path().string()).nExitCode, 0);
    const CSoundData wav = ReadSoundFile(dir.File("g.wav"));
    // Sample for sample the same from two separate runs, so any dither has to repeat from one run
    // to the next and must not depend on the output format.
    EXPECT_EQ(ReadSoundFile(dir.File("g.flac")).samples, wav.samples);
    EXPECT_NEAR(ChannelRmsDb(wav, 0) - ChannelRmsDb(in, 0), -4.5, 0.02);

    // 9 dB as a factor is about 2.818.
    const double dGain = std::pow(10.0, 9.0 / 20.0);
    uint64_t ullExpected = 0;
    for (int32_t s : in.samples) {
        // Repeats quarnel's sum on the 16-bit scale, rounding before the range check. 11626
        // becomes 32766.5, rounds to 32767 and still fits; 11627 becomes 32769.3 and counts as
        // clipped.
        const double v = std::round(s / 65536.0 * dGain);
        ullExpected += v > 32767.0 || v < -32768.0 ? 1u : 0u;
    }
    // Makes sure that the comparison below is about a real number of clipped samples and cannot
    // pass as zero against zero.
    ASSERT_GT(ullExpected, 1000u);
    // Run without -q and not through RunJson, because the warning on standard error is checked as
    // well.
    const CQuarnelRun run =
        RunQuarnel({"convert", "--json", "--gain", "9", "in.wav", "loud.flac"}, dir.Path().string());
    ASSERT_EQ(run.nExitCode, 0) << run.err;
    EXPECT_EQ(nlohmann::json::parse(run.out)["clipped_samples"].get<uint64_t>(), ullExpected);
    // The tone peaks near half of full scale, so about 6.02 dB of gain fits. 6 dB brings 0.5 to
    // 0.998, just under the limit.
    EXPECT_NE(run.err.find("samples clipped; try --gain 6"), std::string::npos) << run.err;

    for (const char *norm : {"--norm", "--norm=-3"}) {
        const nlohmann::json json = RunJson(dir, {"-y", norm, "in.wav", "norm.flac"});
        EXPECT_EQ(json["clipped_samples"], 0);
        // --norm without a value aims at a peak of -1 dB, with a value at that many dB.
        EXPECT_NEAR(SoxLevels(dir, "norm.flac").dPeakDb, std::string(norm) == "--norm" ? -1.0 : -3.0, 0.05) << norm;
    }
}

TEST(QuarnelInput, OtherInputRatesAreResampledInTheHost)
{
    struct CRateCase {
        int nIn;
        const char *pszRate; // -r, or empty
        int nOut;
    };
    // Without -r quarnel picks the output rate itself: 37800 goes to 44100 and 47999 to 48000.
    // 47999 and 48000 have no common factor, so that ratio cannot be reduced. The last case goes
    // down in rate.
    const CRateCase cases[] = {{37800, "", 44100}, {37800, "48k", 48000}, {47999, "", 48000}, {50000, "44.1k", 44100}};
    CTempFolder dir;
    for (const CRateCase &c : cases) {
        // One and a half seconds: 56700 frames at 37800 Hz. Integer division drops the half frame
        // at 47999 Hz.
        const int64_t nFrames = c.nIn * 3 / 2;
        WriteSoundFile(dir.File("odd.wav"),
                       {c.nIn, 2, SF_FORMAT_WAV | SF_FORMAT_PCM_16, MakeTone(c.nIn, 2, nFrames, 16), {}});
        std::vector<std::string> args = {"-y", "odd.wav", "out.wav"};
        if (*c.pszRate != '\0') {
            args.insert(args.end(), {"-r", c.pszRate});
        }
        const nlohmann::json json = RunJson(dir, args);
        EXPECT_EQ(json["input_rate"], c.nIn);
        EXPECT_EQ(json["output_rate"], c.nOut);
        const CSoundData out = ReadSoundFile(dir.File("out.wav"));
        EXPECT_EQ(out.nRate, c.nOut);
        // The length has to scale with the rate: 56700 frames at 37800 Hz become 66150 at 44100
        // Hz. One frame of difference is allowed for rounding at the end.
        const double dExpected = std::round(static_cast<double>(nFrames) * c.nOut / c.nIn);
        EXPECT_NEAR(static_cast<double>(Frames(out)), dExpected, 1.0) << c.nIn << " to " << c.nOut;
        // The tone's amplitude is 0.5, so its RMS is 0.5 times the square root of one half, or
        // -9.03 dB. Resampling must leave that level alone.
        EXPECT_NEAR(ChannelRmsDb(out, 0), 20.0 * std::log10(0.5 * std::sqrt(0.5)), 0.05);
    }
}

TEST(QuarnelInput, ContainersLibsndfileCannotReadAreDecodedToFfmpegsLength)
{
    CTempFolder dir;
    ASSERT_EQ(Shell(dir, "ffmpeg -loglevel error -f lavfi -i sine=frequency=440:duration=1.3:sample_rate=44100 "
                         "-ac 2 -c:a aac a.m4a")
                  .nExitCode,
              0);
    ASSERT_EQ(Shell(dir, "ffmpeg -loglevel error -i a.m4a -c:a pcm_s16le reference.wav").nExitCode, 0);
    // Raw samples have no header, so the byte count gives the length directly: 4 bytes per frame,
    // from two channels of 16 bits. reference.wav serves for the levels.
    const CQuarnelRun reference = Shell(dir, "ffmpeg -loglevel error -i a.m4a -f s16le - | wc -c");
    const int64_t nReferenceFrames = std::stoll(reference.out) / 4;
    const CLevels referenceLevels = SoxLevels(dir, "reference.wav");
    // Once by name and once through a pipe. Unless told otherwise ffmpeg writes an MP4's index
    // after the audio, so the piped round cannot simply be decoded from front to back.
    for (const char *from : {"a.m4a", "-"}) {
        const CQuarnelRun run = std::string(from) == "-"
                                    ? Shell(dir, "cat a.m4a | " + ShellQuote(QUARNEL_EXE) + " convert -q -y - m.wav")
                                    : RunQuarnel({"convert", "-q", "-y", from, "m.wav"}, dir.Path().string());
        ASSERT_EQ(run.nExitCode, 0) << run.err;
        const CSoundData out = ReadSoundFile(dir.File("m.wav"));
        EXPECT_EQ(Frames(out), nReferenceFrames) << from;
        EXPECT_NEAR(SoxLevels(dir, "m.wav").dPeakDb, referenceLevels.dPeakDb, 0.1) << from;
        EXPECT_NEAR(SoxLevels(dir, "m.wav").dRmsDb, referenceLevels.dRmsDb, 0.1) << from;
    }
}

TEST(QuarnelInput, AVbrMp3WithoutAnInfoFrameIsDecodedToItsEnd)
{
    CTempFolder dir;
    // Without the Info frame only an estimate from the first frame gives a length.
    ASSERT_EQ(Shell(dir, "ffmpeg -loglevel error -f lavfi -i sine=frequency=440:duration=10:sample_rate=44100 "
                         "-ac 2 -c:a libmp3lame -q:a 2 -write_xing 0 plain.mp3")
                  .nExitCode,
              0);
    const CQuarnelRun reference = Shell(dir, "ffmpeg -loglevel error -i plain.mp3 -f s16le - | wc -c");
    const nlohmann::json json = RunJson(dir, {"plain.mp3", "plain.wav"});
    // Two separate checks: the frame count quarnel reports, and on the next line the frames really
    // in the file. A length guessed from the first frame's bit rate could spoil either of them.
    EXPECT_EQ(json["frames"].get<int64_t>(), std::stoll(reference.out) / 4);
    EXPECT_EQ(Frames(ReadSoundFile(dir.File("plain.wav"))), std::stoll(reference.out) / 4);
}

TEST(QuarnelInput, StandardInputFromAPipeWorksForEveryContainer)
{
    CTempFolder dir;
    const CSoundData written{44100, 2, SF_FORMAT_WAV | SF_FORMAT_PCM_16, MakeTone(44100, 2, 44100, 16), {}};
    WriteSoundFile(dir.File("in.wav"), written);
    // The copy of the pipe goes to $TMPDIR and is gone when quarnel ends.
    fs::create_directory(dir.Path() / "spool");
    for (const char *container : {"flac", "caf", "w64"}) {
        const std::string in = std::string("in.") + container;
        ASSERT_EQ(Shell(dir, "sox in.wav " + in).nExitCode, 0);
        // The TMPDIR assignment stands after the pipe, so it applies to quarnel and not to cat.
        const CQuarnelRun run =
            Shell(dir, "cat " + in + " | TMPDIR=spool " + ShellQuote(QUARNEL_EXE) + " convert -q -y - out.wav");
        ASSERT_EQ(run.nExitCode, 0) << container << ": " << run.err;
        EXPECT_EQ(ReadSoundFile(dir.File("out.wav")).samples, written.samples) << container;
    }
    // Checked once after the three rounds: a copy left behind by any of them would still be here.
    EXPECT_TRUE(fs::is_empty(dir.Path() / "spool"));
    ASSERT_EQ(Shell(dir, "sox in.wav in.mp3").nExitCode, 0);
    const CQuarnelRun mp3 = Shell(dir, "cat in.mp3 | " + ShellQuote(QUARNEL_EXE) + " convert -q -y - mp3.wav");
    ASSERT_EQ(mp3.nExitCode, 0) << mp3.err;
    // MP3 is lossy and adds delay and padding, so only the length is checked; 2400 frames are a
    // little more than two MP3 frames of 1152.
    EXPECT_NEAR(static_cast<double>(Frames(ReadSoundFile(dir.File("mp3.wav")))), 44100.0, 2400.0);

    const CQuarnelRun garbage =
        Shell(dir, "head -c 5000 /dev/urandom | " + ShellQuote(QUARNEL_EXE) + " convert -q - garbage.wav");
    EXPECT_EQ(garbage.nExitCode, 1);
    EXPECT_NE(garbage.err.find("standard input: cannot read it as audio"), std::string::npos) << garbage.err;
    // Input that is refused must not leave an output file behind.
    EXPECT_FALSE(fs::exists(dir.Path() / "garbage.wav"));
}

TEST(QuarnelInput, BrokenInputsAreFailuresThatSayWhy)
{
    CTempFolder dir;
    // The cut file keeps a valid start, so it opens as FLAC and the failure comes later, in the
    // middle of decoding. That is why the message differs from the one for input that is not audio
    // at all.
    ASSERT_EQ(Shell(dir, "sox -n -r 44100 -c 2 -b 16 s.flac synth 1 sine 440 && "
                         "head -c $(( $(stat -c %s s.flac) / 2 )) s.flac > t.flac")
                  .nExitCode,
              0);
    for (const char *from : {"t.flac", "-"}) {
        const CQuarnelRun run = std::string(from) == "-"
                                    ? Shell(dir, "cat t.flac | " + ShellQuote(QUARNEL_EXE) + " convert -q -y - o.wav")
                                    : RunQuarnel({"convert", "-q", "-y", from, "o.wav"}, dir.Path().string());
        EXPECT_EQ(run.nExitCode, 1) << from;
        EXPECT_NE(run.err.find("reading the input failed"), std::string::npos) << run.err;
    }

    // The first argument is the target and the second the link. Each link names the other, so
    // following either one never reaches a file.
    fs::create_symlink("loop-b.wav", dir.Path() / "loop-a.wav");
    fs::create_symlink("loop-a.wav", dir.Path() / "loop-b.wav");
    const CQuarnelRun loop = RunQuarnel({"convert", "loop-a.wav", "out.wav"}, dir.Path().string());
    EXPECT_EQ(loop.nExitCode, 1);
    EXPECT_NE(loop.err.find("loop-a.wav: a loop of symbolic links"), std::string::npos) << loop.err;
    // symlink_status looks at out.wav itself without following it, so even a dangling link left
    // under that name would be noticed.
    EXPECT_FALSE(fs::exists(fs::symlink_status(dir.Path() / "out.wav")));
}

} // namespace
