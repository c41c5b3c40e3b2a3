/*
 * Makes sine tones and moves sound data to and from files through libsndfile, as interleaved
 * 32-bit samples whatever the width in the file. Values narrower than 32 bits sit in the upper
 * bits, which matches the scaling of libsndfile's int functions.
 */
#include "test_audio.h"

#include <gtest/gtest.h>

#include <cmath>

std::vector<int32_t> MakeTone(int nRate, int nChannels, int64_t nFrames, int nBits)
{
    std::vector<int32_t> samples(static_cast<size_t>(nFrames * nChannels));
    const int nShift = 32 - nBits;
    for (int64_t i = 0; i < nFrames; ++i) {
        for (int c = 0; c < nChannels; ++c) {
            // Channel c sounds at 440 * (c + 1) Hz, so stereo has 440 and 880 Hz and swapped
            // channels would show.
            const double phase = 2.0 * M_PI * (440.0 * (c + 1)) * static_cast<double>(i) / nRate;
            const auto quantised =
                static_cast<int32_t>(std::lround(std::sin(phase) * 0.5 * std::ldexp(1.0, nBits - 1)));
            // At 16 bits the peak is 0.5 * 32768 = 16384, which shifted by 16 becomes 0x40000000.
            // The shift is done unsigned because half of the samples are negative.
            samples[static_cast<size_t>(i * nChannels + c)] =
                static_cast<int32_t>(static_cast<uint32_t>(quantised) << nShift);
        }
    }
    return samples;
}

void WriteSoundFile(const std::string &path, const CSoundData &data)
{
    SF_INFO info{};
    info.samplerate = data.nRate;
    info.channels = data.nChannels;
    info.format = data.nFormat;
    SNDFILE *file = sf_open(path.c_str(), SFM_WRITE, &info);
    // A fatal assertion returns from this function, so the null handle does not reach the calls
    // below.
    ASSERT_NE(file, nullptr) << path << ": " << sf_strerror(nullptr);
    for (const auto &[type, text] : data.strings) {
        sf_set_string(file, type, text.c_str());
    }
    const sf_count_t frames = static_cast<sf_count_t>(data.samples.size()) / data.nChannels;
    EXPECT_EQ(sf_writef_int(file, data.samples.data(), frames), frames);
    sf_close(file);
}

CSoundData ReadSoundFile(const std::string &path)
{
    CSoundData data;
    SF_INFO info{};
    SNDFILE *file = sf_open(path.c_str(), SFM_READ, &info);
    if (file == nullptr) {
        return data;
    }
    data.nRate = info.samplerate;
    data.nChannels = info.channels;
    data.nFormat = info.format;
    data.samples.resize(static_cast<size_t>(info.frames * info.channels));
    // The header's frame count sizes the buffer; the second resize cuts it to the frames really
    // read.
    data.samples.resize(static_cast<size_t>(sf_readf_int(file, data.samples.data(), info.frames) * info.channels));
    for (int type = SF_STR_FIRST; type <= SF_STR_LAST; ++type) {
        if (const char *text = sf_get_string(file, type)) {
            data.strings.emplace_back(type, text);
        }
    }
    sf_close(file);
    return data;
}
