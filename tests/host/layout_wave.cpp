/*
 * Builds a whole WAVE file in memory, with the audio first because the chunk sizes depend on it,
 * and writes it in one go. WriteToneLayoutWave generates a tone and passes it through
 * WriteLayoutWave.
 */
#include "tests/host/layout_wave.h"

#include <gtest/gtest.h>

#include <fstream>

namespace {

// Writes the low nBytes of value, lowest byte first: 0xFFFE in 2 bytes becomes FE FF.
void Append(std::string &bytes, uint32_t value, int nBytes)
{
    for (int i = 0; i < nBytes; ++i) {
        bytes += static_cast<char>((value >> (8 * i)) & 0xFF);
    }
}

} // namespace

void WriteLayoutWave(const std::string &path, const CSoundData &data, int nBits, uint32_t dwMask)
{
    const auto nChannels = static_cast<uint32_t>(data.nChannels);
    const auto nRate = static_cast<uint32_t>(data.nRate);
    const auto cbSample = static_cast<uint32_t>(nBits / 8);
    std::string audio;
    for (const int32_t sample : data.samples) {
        // Samples sit in the top bits of the 32-bit value. At 24 bits, 0x12345600 is shifted by 8
        // to 0x123456.
        Append(audio, static_cast<uint32_t>(sample) >> (32 - nBits), static_cast<int>(cbSample));
    }
    std::string fmt;
    Append(fmt, 0xFFFE, 2);
    Append(fmt, nChannels, 2);
    Append(fmt, nRate, 4);
    Append(fmt, nRate * nChannels * cbSample, 4);
    Append(fmt, nChannels * cbSample, 2);
    Append(fmt, static_cast<uint32_t>(nBits), 2);
    // Size of the extension that follows: 2 bytes of valid bits, 4 of mask and 16 of subformat.
    Append(fmt, 22, 2);
    Append(fmt, static_cast<uint32_t>(nBits), 2);
    Append(fmt, dwMask, 4);
    // KSDATAFORMAT_SUBTYPE_PCM
    fmt += std::string("\x01\x00\x00\x00\x00\x00\x10\x00\x80\x00\x00\xAA\x00\x38\x9B\x71", 16);
    std::string file = "RIFF";
    // Counts what follows this field: "WAVE" (4), two chunk headers (8 each) and both chunk
    // bodies.
    Append(file, static_cast<uint32_t>(4 + 8 + fmt.size() + 8 + audio.size()), 4);
    file += "WAVEfmt ";
    Append(file, static_cast<uint32_t>(fmt.size()), 4);
    file += fmt + "data";
    Append(file, static_cast<uint32_t>(audio.size()), 4);
    file += audio;
    std::ofstream out(path, std::ios::binary);
    out << file;
    ASSERT_TRUE(out.good()) << path;
}

CSoundData WriteToneLayoutWave(const std::string &path, int nRate, int nChannels, int64_t nFrames, int nBits,
                               uint32_t dwMask)
{
    const CSoundData sent{nRate, nChannels, 0, MakeTone(nRate, nChannels, nFrames, nBits), {}};
    WriteLayoutWave(path, sent, nBits, dwMask);
    return sent;
}
