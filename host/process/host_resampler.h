// Rate conversion of interleaved floats with libsoxr at high quality, for
// inputs at rates the converter does not take.
#pragma once

#include <soxr.h>

#include <cstdint>
#include <string>
#include <vector>

class CHostResampler {
public:
    CHostResampler() = default;
    ~CHostResampler();
    CHostResampler(const CHostResampler &) = delete;
    CHostResampler &operator=(const CHostResampler &) = delete;

    // Returns false and sets Error() when libsoxr refuses the pair.
    bool Initialize(int nInRate, int nOutRate, int nChannels, int64_t nMaxInputFrames);

    // Converts nFrames frames; the result stays valid until the next call. With
    // pInput null, drains what libsoxr still holds at the end of the stream.
    int64_t Process(const float *pInput, int64_t nFrames);
    const float *Output() const { return m_output.data(); }

    const std::string &Error() const { return m_error; }

private:
    soxr_t m_pSoxr = nullptr;
    int m_nChannels = 0;
    size_t m_nCapacityFrames = 0;
    std::vector<float> m_output;
    std::string m_error;
};
