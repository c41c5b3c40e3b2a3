#include "resample/fsconv_samples.h"
#include "pcm/pcm_le.h"
#include "resample/fsconv_kernel.h"

#include <immintrin.h>

#include <cstdint>
#include <type_traits>

namespace {

// The conversion loops below are inlined into each clone of their caller, so that
// they are built for the clone's instruction set.
#define FSCONV_INLINE __attribute__((always_inline)) inline
#define FSCONV_INLINE_LAMBDA __attribute__((always_inline))

// Calls f with the channel count as a compile-time constant, so that the loops over
// the frames of interleaved samples vectorise.
template <typename F>
FSCONV_INLINE void WithChannels(UINT channels, F f)
{
    switch (channels) {
    case 1: f(std::integral_constant<int, 1>{}); break;
    case 2: f(std::integral_constant<int, 2>{}); break;
    case 3: f(std::integral_constant<int, 3>{}); break;
    case 4: f(std::integral_constant<int, 4>{}); break;
    case 5: f(std::integral_constant<int, 5>{}); break;
    case 6: f(std::integral_constant<int, 6>{}); break;
    case 7: f(std::integral_constant<int, 7>{}); break;
    case 8: f(std::integral_constant<int, 8>{}); break;
    default: break;
    }
}

// Frames [first, frames) of interleaved samples, read(i) for sample i, into one plane per channel.
template <int C, typename Read>
FSCONV_INLINE void ToPlanes(size_t first, size_t frames, float *const *planes, Read read)
{
    float *p[C];
    for (size_t c = 0; c < C; ++c) {
        p[c] = planes[c];
    }
    for (size_t i = first; i < frames; ++i) {
        for (size_t c = 0; c < C; ++c) {
            p[c][i] = static_cast<float>(read(i * C + c));
        }
    }
}

// Frames [first, frames) of one plane per channel of `stride` floats into interleaved
// samples, write(i, v) for sample i.
template <int C, typename Write>
FSCONV_INLINE void FromPlanes(size_t first, size_t frames, const float *planes, size_t stride, Write write)
{
    for (size_t i = first; i < frames; ++i) {
        for (size_t c = 0; c < C; ++c) {
            write(i * C + c, planes[c * stride + i]);
        }
    }
}

// Packed 24-bit samples of one or two channels in AVX2 vectors of eight samples, on the
// processors that run the resampler's AVX2 kernel (the compiler does not vectorise the
// three-byte stride well).
// Each loop does the whole groups of eight frames that keep its loads and stores inside
// the frames' bytes, and returns how many frames it did; the caller does the rest.
#define FSCONV_AVX2 __attribute__((target("avx2")))

// The byte shuffle that widens four packed samples in each 128-bit half, taken in the
// order a, b, c, d, into the top three bytes of the 32-bit lanes.
#define FSCONV_LE24_LANES(a, b, c, d)                                                                                  \
    -1, 3 * (a), 3 * (a) + 1, 3 * (a) + 2, -1, 3 * (b), 3 * (b) + 1, 3 * (b) + 2, -1, 3 * (c), 3 * (c) + 1,            \
        3 * (c) + 2, -1, 3 * (d), 3 * (d) + 1, 3 * (d) + 2

// Eight packed samples at p, sign-extended to 32 bits: samples 0-3 in the low half and
// 4-7 in the high half, each in the order of `lanes`. Reads the 28 bytes from p.
FSCONV_AVX2 FSCONV_INLINE __m256i Load8Le24(const BYTE *p, __m256i lanes)
{
    const __m128i lo = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
    const __m128i hi = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p + 12));
    const __m256i v = _mm256_inserti128_si256(_mm256_castsi128_si256(lo), hi, 1);
    return _mm256_srai_epi32(_mm256_shuffle_epi8(v, lanes), 8);
}

// Eight values, truncated toward zero, as packed samples at p: exactly 24 bytes.
FSCONV_AVX2 FSCONV_INLINE void Store8Le24(BYTE *p, __m256 v)
{
    const __m256i low3 = _mm256_setr_epi8(0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1, 0, 1, 2, 4, 5, 6, 8,
                                          9, 10, 12, 13, 14, -1, -1, -1, -1);
    const __m256i packed = _mm256_shuffle_epi8(_mm256_cvttps_epi32(v), low3);
    const __m256i bytes = _mm256_permutevar8x32_epi32(packed, _mm256_setr_epi32(0, 1, 2, 4, 5, 6, 7, 7));
    _mm_storeu_si128(reinterpret_cast<__m128i *>(p), _mm256_castsi256_si128(bytes));
    _mm_storel_epi64(reinterpret_cast<__m128i *>(p + 16), _mm256_extracti128_si256(bytes, 1));
}

template <int C>
FSCONV_AVX2 size_t Le24ToPlanesAvx2(const BYTE *p, size_t frames, float *const *planes)
{
    // A group of eight frames fits while its last load, 28 bytes from the last eight samples, ends in the buffer.
    static_assert(C == 1 || C == 2);
    size_t i = 0;
    if constexpr (C == 1) {
        const __m256i lanes = _mm256_setr_epi8(FSCONV_LE24_LANES(0, 1, 2, 3), FSCONV_LE24_LANES(0, 1, 2, 3));
        for (; 3 * i + 28 <= 3 * frames; i += 8) {
            _mm256_storeu_ps(planes[0] + i, _mm256_cvtepi32_ps(Load8Le24(p + 3 * i, lanes)));
        }
    } else {
        // Left, left, right, right in each half; two loads make four 64-bit pairs per channel.
        const __m256i lanes = _mm256_setr_epi8(FSCONV_LE24_LANES(0, 2, 1, 3), FSCONV_LE24_LANES(0, 2, 1, 3));
        for (; 6 * i + 24 + 28 <= 6 * frames; i += 8) {
            const __m256i a = Load8Le24(p + 6 * i, lanes);
            const __m256i b = Load8Le24(p + 6 * i + 24, lanes);
            const __m256i left = _mm256_permute4x64_epi64(_mm256_unpacklo_epi64(a, b), 0xD8);
            const __m256i right = _mm256_permute4x64_epi64(_mm256_unpackhi_epi64(a, b), 0xD8);
            _mm256_storeu_ps(planes[0] + i, _mm256_cvtepi32_ps(left));
            _mm256_storeu_ps(planes[1] + i, _mm256_cvtepi32_ps(right));
        }
    }
    return i;
}

template <int C>
FSCONV_AVX2 size_t PlanesToLe24Avx2(const float *f, size_t stride, size_t frames, BYTE *p)
{
    static_assert(C == 1 || C == 2);
    size_t i = 0;
    if constexpr (C == 1) {
        for (; i + 8 <= frames; i += 8) {
            Store8Le24(p + 3 * i, _mm256_loadu_ps(f + i));
        }
    } else {
        for (; i + 8 <= frames; i += 8) {
            const __m256 left = _mm256_loadu_ps(f + i);
            const __m256 right = _mm256_loadu_ps(f + stride + i);
            // Frames 0, 1, 4, 5 and 2, 3, 6, 7 interleaved, then put in order.
            const __m256 lo = _mm256_unpacklo_ps(left, right);
            const __m256 hi = _mm256_unpackhi_ps(left, right);
            Store8Le24(p + 6 * i, _mm256_permute2f128_ps(lo, hi, 0x20));
            Store8Le24(p + 6 * i + 24, _mm256_permute2f128_ps(lo, hi, 0x31));
        }
    }
    return i;
}

// The loops of the sample conversions, also built for AVX2 and chosen when the process starts.
// The choice runs before the thread sanitizer's run time is set up, so a build under it keeps
// the default loops.
#if defined(__SANITIZE_THREAD__)
#define FSCONV_CLONES
#else
#define FSCONV_CLONES __attribute__((target_clones("avx2", "default")))
#endif

// Packed 24-bit samples: the AVX2 loops where they apply, then the samples they leave (all
// of them for more than two channels) one at a time.
template <int C>
FSCONV_INLINE void Le24ToPlanes(const BYTE *p, size_t frames, float *const *planes)
{
    size_t done = 0;
    if constexpr (C <= 2) {
        done = fsconv_avx2_supported() ? Le24ToPlanesAvx2<C>(p, frames, planes) : 0;
    }
    ToPlanes<C>(done, frames, planes, [p, n = frames * C](size_t i) { return ReadLe24Of(p, i, n); });
}

template <int C>
FSCONV_INLINE void PlanesToLe24(const float *f, size_t stride, size_t frames, BYTE *p)
{
    size_t done = 0;
    if constexpr (C <= 2) {
        done = fsconv_avx2_supported() ? PlanesToLe24Avx2<C>(f, stride, frames, p) : 0;
    }
    FromPlanes<C>(done, frames, f, stride,
                  [p, n = frames * C](size_t i, float v) { WriteLe24Of(p, i, n, static_cast<int32_t>(v)); });
}

FSCONV_CLONES void SamplesToPlanesCloned(const BYTE *p, UINT bits, size_t frames, UINT nChannels, float *const *planes)
{
    WithChannels(nChannels, [&](auto channels) FSCONV_INLINE_LAMBDA {
        constexpr int C = decltype(channels)::value;
        switch (bits) {
        case 8: ToPlanes<C>(0, frames, planes, [p](size_t i) { return p[i] - 128; }); break;
        case 16: ToPlanes<C>(0, frames, planes, [p](size_t i) { return ReadLe<int16_t>(p + 2 * i); }); break;
        case 24: Le24ToPlanes<C>(p, frames, planes); break;
        case 32: ToPlanes<C>(0, frames, planes, [p](size_t i) { return ReadLe<int32_t>(p + 4 * i); }); break;
        default: break;
        }
    });
}

FSCONV_CLONES void PlanesToSamplesCloned(const float *f, size_t stride, size_t frames, UINT nChannels, UINT bits,
                                         BYTE *p)
{
    WithChannels(nChannels, [&](auto channels) FSCONV_INLINE_LAMBDA {
        constexpr int C = decltype(channels)::value;
        switch (bits) {
        case 8:
            FromPlanes<C>(0, frames, f, stride,
                          [p](size_t i, float v) { p[i] = static_cast<BYTE>(static_cast<int32_t>(v) + 128); });
            break;
        case 16:
            FromPlanes<C>(0, frames, f, stride,
                          [p](size_t i, float v) { WriteLe(p + 2 * i, static_cast<int16_t>(v)); });
            break;
        case 24: PlanesToLe24<C>(f, stride, frames, p); break;
        case 32:
            // The top clip value rounds to 2^31 as a float: keep it at the largest sample.
            FromPlanes<C>(0, frames, f, stride, [p](size_t i, float v) {
                WriteLe(p + 4 * i, v >= 2147483648.0f ? INT32_MAX : static_cast<int32_t>(v));
            });
            break;
        default: break;
        }
    });
}

FSCONV_CLONES void ClipPlaneCloned(float *f, size_t n, float lo, float hi)
{
    for (size_t i = 0; i < n; ++i) {
        const float v = f[i] < lo ? lo : f[i];
        f[i] = v > hi ? hi : v;
    }
}

} // namespace

// The clones stay inside this file: some compilers do not export the dispatcher of a
// cloned function, so the public functions call them.
void SamplesToPlanes(const BYTE *p, UINT bits, size_t frames, UINT nChannels, float *const *planes)
{
    SamplesToPlanesCloned(p, bits, frames, nChannels, planes);
}

void PlanesToSamples(const float *f, size_t stride, size_t frames, UINT nChannels, UINT bits, BYTE *p)
{
    PlanesToSamplesCloned(f, stride, frames, nChannels, bits, p);
}

void ClipPlane(float *f, size_t n, float lo, float hi) { ClipPlaneCloned(f, n, lo, hi); }
