// Triangular (TPDF) dither of one LSB peak: the sum of two independent uniform
// values in [-0.5, 0.5), from a small fast generator. Mean 0, white spectrum.
#pragma once

#include <cstdint>

class CTpdfDither {
public:
    explicit CTpdfDither(uint64_t ullSeed = 0x9E3779B97F4A7C15ull) : m_ullState(ullSeed | 1u) {}

    // The next dither value, in LSB units, in (-1, 1).
    float Next() { return Uniform() - Uniform(); }

private:
    // xorshift64*: statistically sound for noise, a few cycles per value.
    float Uniform()
    {
        m_ullState ^= m_ullState >> 12;
        m_ullState ^= m_ullState << 25;
        m_ullState ^= m_ullState >> 27;
        const uint64_t ullBits = m_ullState * 0x2545F4914F6CDD1Dull;
        return static_cast<float>(ullBits >> 40) * (1.0f / 16777216.0f);
    }

    uint64_t m_ullState;
};
