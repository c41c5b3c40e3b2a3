#include "resample/fsconv_kernel.h"

#include <immintrin.h>

namespace {

// Walks the outputs from the state's position: input index idx and phase ph of each.
struct PhaseWalk {
    explicit PhaseWalk(const fsconv_state *s)
        : idx(s->nPos / s->nUp), ph(s->nPos % s->nUp), step(s->nDown / s->nUp), frac(s->nDown % s->nUp),
          up(s->nUp)
    {
    }
    void Next()
    {
        ph += frac;
        idx += step;
        const int32_t wrap = ph >= up ? 1 : 0;
        ph -= wrap * up;
        idx += wrap;
    }
    int32_t idx;
    int32_t ph;
    int32_t step;
    int32_t frac;
    int32_t up;
};

// The samples one output reads: its row of taps, the first sample under it and the edge tap.
struct Tap {
    const float *row;
    int32_t start;
    float edge;
};

Tap TapAt(const fsconv_state *s, const PhaseWalk &w)
{
    return {s->pRows + static_cast<ptrdiff_t>(w.ph) * s->nRowLen, w.idx - s->nHistory + 1, s->pEdge[w.ph]};
}

float Dot(const float *row, const float *x, int32_t len)
{
    float acc[kFsconvRowAlign] = {};
    for (int32_t j = 0; j < len; j += kFsconvRowAlign) {
        for (int32_t k = 0; k < kFsconvRowAlign; ++k) {
            acc[k] += row[j + k] * x[j + k];
        }
    }
    return ((acc[0] + acc[4]) + (acc[1] + acc[5])) + ((acc[2] + acc[6]) + (acc[3] + acc[7]));
}

#define FSCONV_AVX2 __attribute__((target("avx2,fma")))

// [sum of a, sum of b, sum of c, sum of d]
FSCONV_AVX2 __m128 Sum4(__m256 a, __m256 b, __m256 c, __m256 d)
{
    const __m256 t = _mm256_hadd_ps(_mm256_hadd_ps(a, b), _mm256_hadd_ps(c, d));
    return _mm_add_ps(_mm256_castps256_ps128(t), _mm256_extractf128_ps(t, 1));
}

// Two channels share every coefficient load; two outputs at a time keep four
// independent accumulator chains in flight.
FSCONV_AVX2 void ChannelPair(const fsconv_state *s, const float *x0, const float *x1, float *o0, float *o1,
                             int32_t count)
{
    const int32_t len = s->nRowLen;
    PhaseWalk w(s);
    int32_t i = 0;
    for (; i + 1 < count; i += 2) {
        const Tap a = TapAt(s, w);
        w.Next();
        const Tap b = TapAt(s, w);
        w.Next();
        __m256 a0 = _mm256_setzero_ps();
        __m256 a1 = _mm256_setzero_ps();
        __m256 b0 = _mm256_setzero_ps();
        __m256 b1 = _mm256_setzero_ps();
        for (int32_t j = 0; j < len; j += 8) {
            const __m256 ca = _mm256_load_ps(a.row + j);
            const __m256 cb = _mm256_load_ps(b.row + j);
            a0 = _mm256_fmadd_ps(_mm256_loadu_ps(x0 + a.start + j), ca, a0);
            a1 = _mm256_fmadd_ps(_mm256_loadu_ps(x1 + a.start + j), ca, a1);
            b0 = _mm256_fmadd_ps(_mm256_loadu_ps(x0 + b.start + j), cb, b0);
            b1 = _mm256_fmadd_ps(_mm256_loadu_ps(x1 + b.start + j), cb, b1);
        }
        const __m128 edges = _mm_mul_ps(_mm_setr_ps(x0[a.start - 1], x1[a.start - 1], x0[b.start - 1], x1[b.start - 1]),
                                        _mm_setr_ps(a.edge, a.edge, b.edge, b.edge));
        alignas(16) float v[4];
        _mm_store_ps(v, _mm_add_ps(Sum4(a0, a1, b0, b1), edges));
        o0[i] = v[0];
        o1[i] = v[1];
        o0[i + 1] = v[2];
        o1[i + 1] = v[3];
    }
    if (i < count) {
        const Tap a = TapAt(s, w);
        __m256 a0 = _mm256_setzero_ps();
        __m256 a1 = _mm256_setzero_ps();
        for (int32_t j = 0; j < len; j += 8) {
            const __m256 ca = _mm256_load_ps(a.row + j);
            a0 = _mm256_fmadd_ps(_mm256_loadu_ps(x0 + a.start + j), ca, a0);
            a1 = _mm256_fmadd_ps(_mm256_loadu_ps(x1 + a.start + j), ca, a1);
        }
        alignas(16) float v[4];
        _mm_store_ps(v, Sum4(a0, a1, _mm256_setzero_ps(), _mm256_setzero_ps()));
        o0[i] = v[0] + x0[a.start - 1] * a.edge;
        o1[i] = v[1] + x1[a.start - 1] * a.edge;
    }
}

// One channel, two outputs at a time.
FSCONV_AVX2 void SingleChannel(const fsconv_state *s, const float *x, float *o, int32_t count)
{
    const int32_t len = s->nRowLen;
    PhaseWalk w(s);
    int32_t i = 0;
    for (; i + 1 < count; i += 2) {
        const Tap a = TapAt(s, w);
        w.Next();
        const Tap b = TapAt(s, w);
        w.Next();
        __m256 sa = _mm256_setzero_ps();
        __m256 sb = _mm256_setzero_ps();
        for (int32_t j = 0; j < len; j += 8) {
            sa = _mm256_fmadd_ps(_mm256_loadu_ps(x + a.start + j), _mm256_load_ps(a.row + j), sa);
            sb = _mm256_fmadd_ps(_mm256_loadu_ps(x + b.start + j), _mm256_load_ps(b.row + j), sb);
        }
        alignas(16) float v[4];
        _mm_store_ps(v, Sum4(sa, sb, _mm256_setzero_ps(), _mm256_setzero_ps()));
        o[i] = v[0] + x[a.start - 1] * a.edge;
        o[i + 1] = v[1] + x[b.start - 1] * b.edge;
    }
    if (i < count) {
        const Tap a = TapAt(s, w);
        __m256 sa = _mm256_setzero_ps();
        for (int32_t j = 0; j < len; j += 8) {
            sa = _mm256_fmadd_ps(_mm256_loadu_ps(x + a.start + j), _mm256_load_ps(a.row + j), sa);
        }
        alignas(16) float v[4];
        _mm_store_ps(v, Sum4(sa, _mm256_setzero_ps(), _mm256_setzero_ps(), _mm256_setzero_ps()));
        o[i] = v[0] + x[a.start - 1] * a.edge;
    }
}

}  // namespace

void fsconv_kernel_portable(const fsconv_state *s, float *const *out, int32_t count)
{
    PhaseWalk w(s);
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
