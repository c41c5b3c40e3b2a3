#include "resample/fsconv_kernel.h"

#include <immintrin.h>

namespace {

// Walks the outputs from the state's position: the row and the first input sample
// of each (the output's row covers the 2H samples up to its last input).
class OutputWalk {
public:
    explicit OutputWalk(const fsconv_state *s)
        : m_pRows(s->pRows), m_pAdvance(s->pAdvance), m_nRowLen(s->nRowLen), m_nCycle(s->nCycle),
          m_nSlot(s->pSlot[s->nPos % s->nUp]), m_nStart(s->nPos / s->nUp - s->nHistory + 1)
    {
    }
    const float *Row() const { return m_pRows + static_cast<ptrdiff_t>(m_nSlot) * m_nRowLen; }
    int32_t Start() const { return m_nStart; }
    void Next()
    {
        m_nStart += m_pAdvance[m_nSlot];
        m_nSlot = m_nSlot + 1 == m_nCycle ? 0 : m_nSlot + 1;
    }

private:
    const float *m_pRows;
    const int32_t *m_pAdvance;
    int32_t m_nRowLen;
    int32_t m_nCycle;
    int32_t m_nSlot;
    int32_t m_nStart;
};

// One output of one channel, eight lanes at a time.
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

FSCONV_AVX2 inline float Sum(__m256 v)
{
    const __m128 h = _mm_add_ps(_mm256_castps256_ps128(v), _mm256_extractf128_ps(v, 1));
    const __m128 q = _mm_add_ps(h, _mm_movehl_ps(h, h));
    return _mm_cvtss_f32(_mm_add_ss(q, _mm_movehdup_ps(q)));
}

FSCONV_AVX2 float DotAvx2(const float *row, const float *x, int32_t len)
{
    __m256 lo = _mm256_setzero_ps();
    __m256 hi = _mm256_setzero_ps();
    for (int32_t j = 0; j < len; j += 16) {
        lo = _mm256_fmadd_ps(_mm256_loadu_ps(x + j), _mm256_load_ps(row + j), lo);
        hi = _mm256_fmadd_ps(_mm256_loadu_ps(x + j + 8), _mm256_load_ps(row + j + 8), hi);
    }
    return Sum(_mm256_add_ps(lo, hi));
}

// Sums of eight vectors: [a0, b0, a1, b1, a2, b2, a3, b3] for inputs (a0, b0, a1, b1, ...).
FSCONV_AVX2 __m256 Sum8(__m256 a0, __m256 b0, __m256 a1, __m256 b1, __m256 a2, __m256 b2, __m256 a3, __m256 b3)
{
    const __m256 u0 = _mm256_hadd_ps(_mm256_hadd_ps(a0, b0), _mm256_hadd_ps(a1, b1));
    const __m256 u1 = _mm256_hadd_ps(_mm256_hadd_ps(a2, b2), _mm256_hadd_ps(a3, b3));
    return _mm256_add_ps(_mm256_permute2f128_ps(u0, u1, 0x20), _mm256_permute2f128_ps(u0, u1, 0x31));
}

// Two channels, four outputs at a time: every coefficient load serves both channels,
// and eight independent accumulator chains keep the multiply-adds busy.
FSCONV_AVX2 void ChannelPair(const fsconv_state *s, const float *x0, const float *x1, float *o0, float *o1,
                             int32_t count)
{
    const int32_t len = s->nRowLen;
    const ptrdiff_t other = x1 - x0;
    const __m256i split = _mm256_setr_epi32(0, 2, 4, 6, 1, 3, 5, 7);
    OutputWalk w(s);
    int32_t i = 0;
    for (; i + 3 < count; i += 4) {
        const float *r[4];
        const float *p[4];
        for (int k = 0; k < 4; ++k) {
            r[k] = w.Row();
            p[k] = x0 + w.Start();
            w.Next();
        }
        __m256 a0 = _mm256_setzero_ps(), b0 = a0, a1 = a0, b1 = a0, a2 = a0, b2 = a0, a3 = a0, b3 = a0;
        for (int32_t j = 0; j < len; j += 8) {
            __m256 c0 = _mm256_load_ps(r[0] + j);
            __m256 c1 = _mm256_load_ps(r[1] + j);
            __m256 c2 = _mm256_load_ps(r[2] + j);
            __m256 c3 = _mm256_load_ps(r[3] + j);
            Pin(c0);
            Pin(c1);
            Pin(c2);
            Pin(c3);
            a0 = _mm256_fmadd_ps(_mm256_loadu_ps(p[0] + j), c0, a0);
            b0 = _mm256_fmadd_ps(_mm256_loadu_ps(p[0] + other + j), c0, b0);
            a1 = _mm256_fmadd_ps(_mm256_loadu_ps(p[1] + j), c1, a1);
            b1 = _mm256_fmadd_ps(_mm256_loadu_ps(p[1] + other + j), c1, b1);
            a2 = _mm256_fmadd_ps(_mm256_loadu_ps(p[2] + j), c2, a2);
            b2 = _mm256_fmadd_ps(_mm256_loadu_ps(p[2] + other + j), c2, b2);
            a3 = _mm256_fmadd_ps(_mm256_loadu_ps(p[3] + j), c3, a3);
            b3 = _mm256_fmadd_ps(_mm256_loadu_ps(p[3] + other + j), c3, b3);
        }
        const __m256 sums = _mm256_permutevar8x32_ps(Sum8(a0, b0, a1, b1, a2, b2, a3, b3), split);
        _mm_storeu_ps(o0 + i, _mm256_castps256_ps128(sums));
        _mm_storeu_ps(o1 + i, _mm256_extractf128_ps(sums, 1));
    }
    for (; i < count; ++i) {
        o0[i] = DotAvx2(w.Row(), x0 + w.Start(), len);
        o1[i] = DotAvx2(w.Row(), x1 + w.Start(), len);
        w.Next();
    }
}

// One channel, four outputs at a time.
FSCONV_AVX2 void SingleChannel(const fsconv_state *s, const float *x, float *o, int32_t count)
{
    const int32_t len = s->nRowLen;
    OutputWalk w(s);
    int32_t i = 0;
    for (; i + 3 < count; i += 4) {
        const float *r[4];
        const float *p[4];
        for (int k = 0; k < 4; ++k) {
            r[k] = w.Row();
            p[k] = x + w.Start();
            w.Next();
        }
        __m256 a0 = _mm256_setzero_ps(), a1 = a0, a2 = a0, a3 = a0;
        for (int32_t j = 0; j < len; j += 8) {
            a0 = _mm256_fmadd_ps(_mm256_loadu_ps(p[0] + j), _mm256_load_ps(r[0] + j), a0);
            a1 = _mm256_fmadd_ps(_mm256_loadu_ps(p[1] + j), _mm256_load_ps(r[1] + j), a1);
            a2 = _mm256_fmadd_ps(_mm256_loadu_ps(p[2] + j), _mm256_load_ps(r[2] + j), a2);
            a3 = _mm256_fmadd_ps(_mm256_loadu_ps(p[3] + j), _mm256_load_ps(r[3] + j), a3);
        }
        const __m256 t = _mm256_hadd_ps(_mm256_hadd_ps(a0, a1), _mm256_hadd_ps(a2, a3));
        _mm_storeu_ps(o + i, _mm_add_ps(_mm256_castps256_ps128(t), _mm256_extractf128_ps(t, 1)));
    }
    for (; i < count; ++i) {
        o[i] = DotAvx2(w.Row(), x + w.Start(), len);
        w.Next();
    }
}

}  // namespace

void fsconv_kernel_portable(const fsconv_state *s, float *const *out, int32_t count)
{
    OutputWalk w(s);
    for (int32_t i = 0; i < count; ++i) {
        for (int32_t c = 0; c < s->nChannels; ++c) {
            out[c][i] = Dot(w.Row(), s->ppBuf[c] + w.Start(), s->nRowLen);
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
