/*
 * Makes repeatable PCM, converts it between bytes and signed values, and reads files back for
 * comparison. MakePcm builds values first and packs them with PcmBytes; PcmSamples is the inverse,
 * and ReadWav brings a file's samples to the same scale, so that the vectors can be compared
 * directly. The offset readers at the end pick fields out of raw file bytes.
 */
#include "tests/support/pcm_data.h"

#include <sndfile.h>

#include <fstream>
#include <iterator>

std::vector<BYTE> MakePcm(UINT nFrames, UINT nChannels, UINT nBits, UINT nSeed)
{
    // Any width other than 24 gets the 16-bit range.
    const int32_t nMax = nBits == 24 ? 8388607 : 32767;
    std::vector<int32_t> samples(static_cast<size_t>(nFrames) * nChannels);
    uint32_t uState = nSeed * 2654435761u + 12345u;
    for (size_t i = 0; i < samples.size(); ++i) {
        uState = uState * 1664525u + 1013904223u;
        // The shift drops the generator's weaker low bits. The remainder lies in 0 to 2 * nMax, so
        // 16-bit values run from -32767 to 32767 and -32768 does not occur.
        samples[i] = static_cast<int32_t>(uState >> 8) % (2 * nMax + 1) - nMax;
    }
    return PcmBytes(samples, nBits);
}

std::vector<int32_t> PcmSamples(const std::vector<BYTE> &pcm, UINT nBits)
{
    const size_t cbSample = nBits / 8;
    // Bytes after the last whole sample are ignored: 7 bytes at 24 bits give 2 samples. nBits must
    // be at least 8, or this divides by zero.
    std::vector<int32_t> samples(pcm.size() / cbSample);
    for (size_t i = 0; i < samples.size(); ++i) {
        const BYTE *pb = pcm.data() + i * cbSample;
        if (cbSample == 3) {
            const auto u = static_cast<uint32_t>(pb[0] | (pb[1] << 8) | (pb[2] << 16));
            // Moves bit 23 into the sign bit and back to extend the sign: FF FF FF becomes
            // 0xFFFFFF00, then -1.
            samples[i] = static_cast<int32_t>(u << 8) >> 8;
        } else {
            samples[i] = static_cast<int16_t>(static_cast<uint16_t>(pb[0] | (pb[1] << 8)));
        }
    }
    return samples;
}

std::vector<BYTE> PcmBytes(const std::vector<int32_t> &samples, UINT nBits)
{
    const size_t cbSample = nBits / 8;
    std::vector<BYTE> pcm(samples.size() * cbSample);
    for (size_t i = 0; i < samples.size(); ++i) {
        const auto u = static_cast<uint32_t>(samples[i]);
        for (size_t b = 0; b < cbSample; ++b) {
            // Lowest byte first; bits above the width are dropped, so -2 at 16 bits becomes FE FF.
            pcm[i * cbSample + b] = static_cast<BYTE>((u >> (8 * b)) & 0xFF);
        }
    }
    return pcm;
}

WavContents ReadWav(const std::string &path)
{
    WavContents wav;
    SF_INFO info{};
    SNDFILE *pFile = sf_open(path.c_str(), SFM_READ, &info);
    if (pFile == nullptr) {
        return wav;
    }
    wav.bOpened = true;
    wav.nChannels = info.channels;
    wav.nRate = info.samplerate;
    wav.nFormat = info.format;
    wav.nFrames = info.frames;
    // libsndfile scales integers to the full 32 bits, so a 16-bit 0x1234 arrives as 0x12340000 and
    // has to go down by 16, a 24-bit value by 8.
    const int nShift = (info.format & SF_FORMAT_SUBMASK) == SF_FORMAT_PCM_24 ? 8 : 16;
    std::vector<int> values(static_cast<size_t>(info.frames) * static_cast<size_t>(info.channels));
    const sf_count_t nRead = sf_readf_int(pFile, values.data(), info.frames);
    // Keeps just the frames really read, so samples can be shorter than nFrames implies.
    values.resize(static_cast<size_t>(nRead) * static_cast<size_t>(info.channels));
    wav.samples.reserve(values.size());
    for (int v : values) {
        wav.samples.push_back(v >> nShift);
    }
    sf_close(pFile);
    return wav;
}

std::vector<BYTE> ReadFileBytes(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<BYTE>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteFileBytes(const std::string &path, const std::vector<BYTE> &bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char *>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

uint32_t LittleEndian32(const std::vector<BYTE> &bytes, size_t offset)
{
    return static_cast<uint32_t>(bytes.at(offset)) | (static_cast<uint32_t>(bytes.at(offset + 1)) << 8) |
           (static_cast<uint32_t>(bytes.at(offset + 2)) << 16) | (static_cast<uint32_t>(bytes.at(offset + 3)) << 24);
}

uint16_t LittleEndian16(const std::vector<BYTE> &bytes, size_t offset)
{
    return static_cast<uint16_t>(bytes.at(offset) | (bytes.at(offset + 1) << 8));
}

std::string FourCC(const std::vector<BYTE> &bytes, size_t offset)
{
    // Called for its range check alone: it throws before the raw pointer below could read past the
    // end.
    bytes.at(offset + 3);
    return std::string(reinterpret_cast<const char *>(bytes.data() + offset), 4);
}
