#include "resample/fsconv_kernel.h"

#include <immintrin.h>

namespace {

// Walks the outputs from the state's position: input index idx and slot of each.
struct SlotWalk {
    explicit SlotWalk(const fsconv_state *s)
        : idx(s->nPos / s->nUp), slot(s->pSlot[s->nPos % s->nUp]), cycle(s->nCycle), advance(s->pAdvance)
    {
    }
    void Next()
    {
        idx += advance[slot];
        slot = slot + 1 == cycle ? 0 : slot + 1;
    }
    int32_t idx;
    int32_t slot;
    int32_t cycle;
    const int32_t *advance;
};

// The samples one output reads: its row of taps, the first sample under it and the edge tap.
struct Tap {
    const float *row;
    int32_t start;
    float edge;
};

Tap TapAt(const fsconv_state *s, const SlotWalk &w)
{
    return {s->pRows + static_cast<ptrdiff_t>(w.slot) * s->nRowLen, w.idx - s->nHistory + 1, s->pEdge[w.slot]};
}

float Dot(const float *row, const float *x, int32_t len)
{
    constexpr int32_t kLanes = 8;
    float acc[kLanes] = {};
    for (int32_t j = 0; j < len; j += kLanes) {
        for (int32_t k = 0; k < kLanes; ++k) {
            acc[k] += row[j + k] * x[j + k];
        }
    }
    return ((acc[0] + acc[4]) + (acc[1] + acc[5])) + ((acc[2] + acc[6]) + (acc[3] + acc[7]));
}

#define FSCONV_AVX2 __attribute__((target("avx2,fma")))

// Keeps a loaded coefficient vector in a register, so that the multiply-adds take the
// samples, not a second load of the coefficients, as their memory operand.
FSCONV_AVX2 inline void Pin(__m256 &v) { asm("" : "+x"(v)); }

// [sum of a, sum of b, sum of c, sum of d]
FSCONV_AVX2 __m128 Sum4(__m256 a, __m256 b, __m256 c, __m256 d)
{
    const __m256 t = _mm256_hadd_ps(_mm256_hadd_ps(a, b), _mm256_hadd_ps(c, d));
    return _mm_add_ps(_mm256_castps256_ps128(t), _mm256_extractf128_ps(t, 1));
}

// Multiply-adds of 16 taps into two accumulators, the coefficients shared by two channels.
struct Acc2 {
    __m256 lo;
    __m256 hi;
};

FSCONV_AVX2 inline void Zero(Acc2 &acc)
{
    acc.lo = _mm256_setzero_ps();
    acc.hi = _mm256_setzero_ps();
}

FSCONV_AVX2 inline void Fma16(Acc2 &acc, const float *x, __m256 c0, __m256 c1)
{
    acc.lo = _mm256_fmadd_ps(_mm256_loadu_ps(x), c0, acc.lo);
    acc.hi = _mm256_fmadd_ps(_mm256_loadu_ps(x + 8), c1, acc.hi);
}

FSCONV_AVX2 inline __m256 Total(const Acc2 &acc) { return _mm256_add_ps(acc.lo, acc.hi); }

// Two channels share every coefficient load; two outputs at a time keep eight
// independent accumulator chains in flight.
FSCONV_AVX2 void ChannelPair(const fsconv_state *s, const float *x0, const float *x1, float *o0, float *o1,
                             int32_t count)
{
    const int32_t len = s->nRowLen;
    SlotWalk w(s);
    int32_t i = 0;
    for (; i + 1 < count; i += 2) {
        const Tap a = TapAt(s, w);
        w.Next();
        const Tap b = TapAt(s, w);
        w.Next();
        Acc2 a0, a1, b0, b1;
        Zero(a0);
        Zero(a1);
        Zero(b0);
        Zero(b1);
        for (int32_t j = 0; j < len; j += 16) {
            __m256 ca0 = _mm256_load_ps(a.row + j);
            __m256 ca1 = _mm256_load_ps(a.row + j + 8);
            __m256 cb0 = _mm256_load_ps(b.row + j);
            __m256 cb1 = _mm256_load_ps(b.row + j + 8);
            Pin(ca0);
            Pin(ca1);
            Pin(cb0);
            Pin(cb1);
            Fma16(a0, x0 + a.start + j, ca0, ca1);
            Fma16(a1, x1 + a.start + j, ca0, ca1);
            Fma16(b0, x0 + b.start + j, cb0, cb1);
            Fma16(b1, x1 + b.start + j, cb0, cb1);
        }
        const __m128 edges = _mm_mul_ps(_mm_setr_ps(x0[a.start - 1], x1[a.start - 1], x0[b.start - 1], x1[b.start - 1]),
                                        _mm_setr_ps(a.edge, a.edge, b.edge, b.edge));
        alignas(16) float v[4];
        _mm_store_ps(v, _mm_add_ps(Sum4(Total(a0), Total(a1), Total(b0), Total(b1)), edges));
        o0[i] = v[0];
        o1[i] = v[1];
        o0[i + 1] = v[2];
        o1[i + 1] = v[3];
    }
    if (i < count) {
        const Tap a = TapAt(s, w);
        Acc2 a0, a1;
        Zero(a0);
        Zero(a1);
        for (int32_t j = 0; j < len; j += 16) {
            __m256 c0 = _mm256_load_ps(a.row + j);
            __m256 c1 = _mm256_load_ps(a.row + j + 8);
            Pin(c0);
            Pin(c1);
            Fma16(a0, x0 + a.start + j, c0, c1);
            Fma16(a1, x1 + a.start + j, c0, c1);
        }
        alignas(16) float v[4];
        _mm_store_ps(v, Sum4(Total(a0), Total(a1), _mm256_setzero_ps(), _mm256_setzero_ps()));
        o0[i] = v[0] + x0[a.start - 1] * a.edge;
        o1[i] = v[1] + x1[a.start - 1] * a.edge;
    }
}

// One channel, two outputs at a time.
FSCONV_AVX2 void SingleChannel(const fsconv_state *s, const float *x, float *o, int32_t count)
{
    const int32_t len = s->nRowLen;
    SlotWalk w(s);
    int32_t i = 0;
    for (; i + 1 < count; i += 2) {
        const Tap a = TapAt(s, w);
        w.Next();
        const Tap b = TapAt(s, w);
        w.Next();
        Acc2 sa, sb;
        Zero(sa);
        Zero(sb);
        for (int32_t j = 0; j < len; j += 16) {
            Fma16(sa, x + a.start + j, _mm256_load_ps(a.row + j), _mm256_load_ps(a.row + j + 8));
            Fma16(sb, x + b.start + j, _mm256_load_ps(b.row + j), _mm256_load_ps(b.row + j + 8));
        }
        alignas(16) float v[4];
        _mm_store_ps(v, Sum4(Total(sa), Total(sb), _mm256_setzero_ps(), _mm256_setzero_ps()));
        o[i] = v[0] + x[a.start - 1] * a.edge;
        o[i + 1] = v[1] + x[b.start - 1] * b.edge;
    }
    if (i < count) {
        const Tap a = TapAt(s, w);
        Acc2 sa;
        Zero(sa);
        for (int32_t j = 0; j < len; j += 16) {
            Fma16(sa, x + a.start + j, _mm256_load_ps(a.row + j), _mm256_load_ps(a.row + j + 8));
        }
        alignas(16) float v[4];
        _mm_store_ps(v, Sum4(Total(sa), _mm256_setzero_ps(), _mm256_setzero_ps(), _mm256_setzero_ps()));
        o[i] = v[0] + x[a.start - 1] * a.edge;
    }
}

}  // namespace

void fsconv_kernel_portable(const fsconv_state *s, float *const *out, int32_t count)
{
    SlotWalk w(s);
    for (int32_t i = 0; i < count; ++i) {
        const Tap t = TapAt(s, w);
        for (int32_t c = 0; c < s->nChannels; ++c) {
            s->pAcc[c] = s->ppBuf[c][t.start - 1] * t.edge;
        }
        for (int32_t c = 0; c < s->nChannels; ++c) {
            out[c][i] = s->pAcc[c] + Dot(t.row, s->ppBuf[c] + t.start, s->nRowLen);
        }
        w.Next();
    }
}

FSCONV_AVX2 void fsconv_kernel_avx2(const fsconv_state *s, float *const *out, int32_t count)
{
    int32_t c = 0;
    for (; c + 1 < s->nChannels; c += 2) {
        ChannelPair(s, s->ppBuf[c], s->ppBuf[c + 1], out[c], out[c + 1], count);
    }
    if (c < s->nChannels) {
        SingleChannel(s, s->ppBuf[c], out[c], count);
    }
}

bool fsconv_avx2_supported()
{
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
}

fsconv_kernel fsconv_best_kernel()
{
    static const fsconv_kernel best = fsconv_avx2_supported() ? fsconv_kernel_avx2 : fsconv_kernel_portable;
    return best;
}
