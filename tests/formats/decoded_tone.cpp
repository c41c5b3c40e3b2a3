/*
 * Runs ffprobe and ffmpeg through the shell to read an output file back, and measures pitch by
 * counting a tone's periods. Tool exit codes are not looked at, so a failure shows only in the
 * text or audio returned.
 */
#include "tests/formats/decoded_tone.h"

#include <gtest/gtest.h>

#include "tests/host/quarnel_process.h"

std::string ProbeEntries(const std::string &entries, const std::string &path, const std::string &folder)
{
    return RunShell("ffprobe -v error -show_entries " + entries + " -of csv=p=0 " + ShellQuote(path), folder).out;
}

CSoundData DecodeOutput(const std::string &path, EDecoder decoder, const std::string &folder)
{
    if (decoder == EDecoder::Sndfile) {
        return ReadSoundFile(path);
    }
    const std::string decoded = path + ".decoded.wav";
    // 32-bit PCM holds 16-bit and 24-bit samples without loss, which exact comparisons need.
    RunShell("ffmpeg -v error -y -i " + ShellQuote(path) + " -c:a pcm_s32le " + ShellQuote(decoded), folder);
    return ReadSoundFile(decoded);
}

double ToneFrequency(const CSoundData &sound, int nChannel, double dFromSeconds, double dToSeconds)
{
    constexpr int32_t kBand = 1 << 28; // an eighth of full scale; the tones reach half
    const auto nFrom = static_cast<size_t>(dFromSeconds * sound.nRate);
    const auto nTo = static_cast<size_t>(dToSeconds * sound.nRate);
    const auto nChannels = static_cast<size_t>(sound.nChannels);
    size_t nCrossings = 0;
    size_t nFirst = 0;
    size_t nLast = 0;
    bool bBelow = false;
    for (size_t i = nFrom; i < nTo && (i + 1) * nChannels <= sound.samples.size(); ++i) {
        const int32_t sample = sound.samples[i * nChannels + static_cast<size_t>(nChannel)];
        // A crossing counts only after the signal has been below the band, so a tone that starts
        // high waits for its next rise.
        if (sample < -kBand) {
            bBelow = true;
        } else if (sample > kBand && bBelow) {
            bBelow = false;
            nFirst = nCrossings == 0 ? i : nFirst;
            nLast = i;
            ++nCrossings;
        }
    }
    // N crossings span N - 1 periods: 440 crossings over 47891 samples at 48000 Hz give 439 *
    // 48000 / 47891, about 440 Hz. Fewer than two give 0.
    return nCrossings < 2 ? 0.0
                          : static_cast<double>(nCrossings - 1) * sound.nRate / static_cast<double>(nLast - nFirst);
}

void ExpectEveryChannelsTone(const CSoundData &decoded, int nSkipChannel)
{
    // Without channels nothing is checked, so callers assert the count first.
    for (int n = 0; n < decoded.nChannels; ++n) {
        if (n == nSkipChannel) {
            continue;
        }
        const double dExpected = 440.0 * (n + 1);
        EXPECT_NEAR(ToneFrequency(decoded, n, 0.25, 1.25), dExpected, dExpected / 100) << "channel " << n;
    }
}
