// Little-endian reads and writes of PCM samples and header fields, shared by
// the sample path, the resampler wrapper and the writers. Samples are signed
// integers of 8 to 32 bits stored low byte first; a 24-bit sample is widened
// by sign extension from bit 23.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

// A value of type T stored low byte first (the machine's order: x86, ARM).
template <typename T>
inline T ReadLe(const unsigned char *p)
{
    T v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

template <typename T>
inline void WriteLe(unsigned char *p, T v)
{
    std::memcpy(p, &v, sizeof v);
}

inline int32_t ReadLe24(const unsigned char *p)
{
    const uint32_t u =
        static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16);
    return static_cast<int32_t>(u << 8) >> 8;
}

inline void WriteLe24(unsigned char *p, int32_t v)
{
    const auto u = static_cast<uint32_t>(v);
    p[0] = static_cast<unsigned char>(u);
    p[1] = static_cast<unsigned char>(u >> 8);
    p[2] = static_cast<unsigned char>(u >> 16);
}

// Sample i of n packed 24-bit samples, read as one 32-bit word wherever a byte
// follows it (every sample but the last): one load instead of three.
inline int32_t ReadLe24Of(const unsigned char *p, size_t i, size_t n)
{
    if (i + 1 == n) {
        return ReadLe24(p + 3 * i);
    }
    return static_cast<int32_t>(ReadLe<uint32_t>(p + 3 * i) << 8) >> 8;
}

// Writes sample i of n packed 24-bit samples as one 32-bit word where the next
// sample overwrites the fourth byte (every sample but the last, written in order).
inline void WriteLe24Of(unsigned char *p, size_t i, size_t n, int32_t v)
{
    if (i + 1 == n) {
        WriteLe24(p + 3 * i, v);
    } else {
        WriteLe(p + 3 * i, v);
    }
}
