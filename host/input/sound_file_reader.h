// Reads an audio file (or standard input) with libsndfile and hands out
// interleaved little-endian PCM of 16 or 24 bits.
#pragma once

#include <sndfile.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

class CSoundFileReader {
public:
    CSoundFileReader() = default;
    ~CSoundFileReader();
    CSoundFileReader(const CSoundFileReader &) = delete;
    CSoundFileReader &operator=(const CSoundFileReader &) = delete;

    // Opens the file; "-" reads standard input. Returns false and sets Error() on failure.
    bool Open(const std::string &path);

    int SampleRate() const { return m_info.samplerate; }
    int Channels() const { return m_info.channels; }
    // The frame count, or -1 when the input does not say (a stream).
    int64_t Frames() const;
    // 16 for inputs of up to 16 bits (and for lossy codecs), 24 otherwise.
    int NaturalBits() const;

    // The width of the samples that ReadFrames delivers, 16 or 24; 16 until set.
    void SetOutputBits(int nBits);
    int OutputBits() const { return m_nOutputBits; }
    int BytesPerFrame() const { return m_info.channels * (m_nOutputBits / 8); }

    // Reads up to nFrames frames into pDest (BytesPerFrame() each); returns the frames read,
    // 0 at the end; -1 on a read error (Error() says which).
    int64_t ReadFrames(uint8_t *pDest, int64_t nFrames);

    // The metadata the file carries, as (key, value) with the keys --tag uses.
    std::vector<std::pair<std::string, std::string>> Tags() const;

    const std::string &Error() const { return m_error; }

private:
    SNDFILE *m_pFile = nullptr;
    SF_INFO m_info{};
    int m_nOutputBits = 16;
    std::vector<int32_t> m_work; // one read's worth of 32-bit samples, reused
    std::string m_error;
};
