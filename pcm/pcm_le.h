// Little-endian reads and writes of PCM samples and header fields, shared by
// the sample path, the resampler wrapper and the writers. Samples are signed
// integers of 8 to 32 bits stored low byte first; a 24-bit sample is widened
// by sign extension from bit 23.
#pragma once

#include <cstdint>
#include <cstring>

// A value of type T stored low byte first (the machine's order: x86, ARM).
template <typename T> inline T ReadLe(const unsigned char *p)
{
    T v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

template <typename T> inline void WriteLe(unsigned char *p, T v)
{
    std::memcpy(p, &v, sizeof v);
}

inline int32_t ReadLe24(const unsigned char *p)
{
    const uint32_t u = static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
                       (static_cast<uint32_t>(p[2]) << 16);
    return static_cast<int32_t>(u << 8) >> 8;
}

inline void WriteLe24(unsigned char *p, int32_t v)
{
    const auto u = static_cast<uint32_t>(v);
    p[0] = static_cast<unsigned char>(u);
    p[1] = static_cast<unsigned char>(u >> 8);
    p[2] = static_cast<unsigned char>(u >> 16);
}
