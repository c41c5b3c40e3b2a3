#include "resample/fsconv_kernel.h"

#include <immintrin.h>

#include <cstddef>
#include <numeric>

namespace {

// The first input sample of the output at `pos` (in 1/L input samples): its row covers
// the 2H samples up to its last input, and one more on phase 0.
int32_t FirstSample(const fsconv_state *s, int64_t pos)
{
    const auto idx = static_cast<int32_t>(pos / s->nUp);
    return idx - s->nHistory + (pos % s->nUp == 0 ? 0 : 1);
}

// Walks the outputs from output `first` after the state's position on: the row and
// the first input sample of each.
class OutputWalk {
public:
    OutputWalk(const fsconv_state *s, int32_t first)
        : m_pRows(s->pRows + s->nRowFront), m_pAdvance(s->pAdvance), m_nRowStride(s->nRowStride),
          m_nCycle(s->nCycle), m_nSlot((s->pSlot[s->nPos % s->nUp] + first) % s->nCycle),
          m_nStart(FirstSample(s, s->nPos + static_cast<int64_t>(first) * s->nDown))
    {
    }
    const float *Row() const { return m_pRows + static_cast<std::ptrdiff_t>(m_nSlot) * m_nRowStride; }
    int32_t Start() const { return m_nStart; }
    void Next()
    {
        m_nStart += m_pAdvance[m_nSlot];
        m_nSlot = m_nSlot + 1 == m_nCycle ? 0 : m_nSlot + 1;
    }

private:
    const float *m_pRows;
    const int32_t *m_pAdvance;
    int32_t m_nRowStride;
    int32_t m_nCycle;
    int32_t m_nSlot;
    int32_t m_nStart;
};

// One output of one channel, eight lanes at a time.
float Dot(const float *row, const float *x, int32_t len)
{
    float acc[kFsconvLanes] = {};
    for (int32_t j = 0; j < len; j += kFsconvLanes) {
        for (int32_t k = 0; k < kFsconvLanes; ++k) {
            acc[k] += row[j + k] * x[j + k];
        }
    }
    return ((acc[0] + acc[4]) + (acc[1] + acc[5])) + ((acc[2] + acc[6]) + (acc[3] + acc[7]));
}

#define FSCONV_AVX2 __attribute__((target("avx2,fma")))

// Keeps a loaded vector in a register: a vector that several multiply-adds use is
// loaded once, not folded into each of them as a memory operand.
FSCONV_AVX2 inline void Pin(__m256 &v) { asm("" : "+x"(v)); }

FSCONV_AVX2 inline float Sum(__m256 v)
{
    const __m128 h = _mm_add_ps(_mm256_castps256_ps128(v), _mm256_extractf128_ps(v, 1));
    const __m128 q = _mm_add_ps(h, _mm_movehl_ps(h, h));
    return _mm_cvtss_f32(_mm_add_ss(q, _mm_movehdup_ps(q)));
}

// The planes of one kernel pass: one channel, or two sharing every coefficient load
// (two channels, or one channel at two repetitions of the rows).
template <int N>
struct Planes {
    const float *x[N];
    float *out[N];
};

// Output k of the pass: the row, against the samples from start on.
template <int N>
FSCONV_AVX2 void OneOutput(const Planes<N> &pl, const float *row, int32_t start, int32_t len, int32_t k)
{
    __m256 acc[N];
    for (int c = 0; c < N; ++c) {
        acc[c] = _mm256_setzero_ps();
    }
    for (int32_t j = 0; j < len; j += kFsconvLanes) {
        __m256 coef = _mm256_loadu_ps(row + j);
        Pin(coef);
        for (int c = 0; c < N; ++c) {
            acc[c] = _mm256_fmadd_ps(_mm256_loadu_ps(pl.x[c] + start + j), coef, acc[c]);
        }
    }
    for (int c = 0; c < N; ++c) {
        pl.out[c][k] = Sum(acc[c]);
    }
}

static_assert(kFsconvGroup == 6, "the reductions below sum six outputs");

// Lanes 0..3: the sums of a, b, c and d.
FSCONV_AVX2 inline __m128 Sums(__m256 a, __m256 b, __m256 c, __m256 d)
{
    const __m256 t = _mm256_hadd_ps(_mm256_hadd_ps(a, b), _mm256_hadd_ps(c, d));
    return _mm_add_ps(_mm256_castps256_ps128(t), _mm256_extractf128_ps(t, 1));
}

// Stores the sums of the six outputs' accumulators: four, then two at a time.
FSCONV_AVX2 inline void StoreSums(const Planes<1> &pl, const __m256 (&acc)[kFsconvGroup][1], int32_t k)
{
    _mm_storeu_ps(pl.out[0] + k, Sums(acc[0][0], acc[1][0], acc[2][0], acc[3][0]));
    const __m128 last = Sums(acc[4][0], acc[5][0], acc[4][0], acc[5][0]);
    _mm_storel_pi(reinterpret_cast<__m64 *>(pl.out[0] + k + 4), last);
}

FSCONV_AVX2 inline void StoreSums(const Planes<2> &pl, const __m256 (&acc)[kFsconvGroup][2], int32_t k)
{
    _mm_storeu_ps(pl.out[0] + k, Sums(acc[0][0], acc[1][0], acc[2][0], acc[3][0]));
    _mm_storeu_ps(pl.out[1] + k, Sums(acc[0][1], acc[1][1], acc[2][1], acc[3][1]));
    // [output 4 and 5 of plane 0, output 4 and 5 of plane 1]
    const __m128 last = Sums(acc[4][0], acc[5][0], acc[4][1], acc[5][1]);
    _mm_storel_pi(reinterpret_cast<__m64 *>(pl.out[0] + k + 4), last);
    _mm_storeh_pi(reinterpret_cast<__m64 *>(pl.out[1] + k + 4), last);
}

// Outputs k .. k + 5, whose rows are given shifted against the samples from start on
// (row[m][j] applies to sample start + j): each sample vector serves the six
// outputs, each coefficient vector every plane of the pass. Inlined into each caller,
// which then keeps its planes in registers across passes.
template <int N>
FSCONV_AVX2 __attribute__((always_inline)) inline void GroupOfOutputs(const Planes<N> &pl, const float *const *row, int32_t start, int32_t len, int32_t k)
{
    __m256 acc[kFsconvGroup][N];
    for (int m = 0; m < kFsconvGroup; ++m) {
        for (int c = 0; c < N; ++c) {
            acc[m][c] = _mm256_setzero_ps();
        }
    }
    for (int32_t j = 0; j < len; j += kFsconvLanes) {
        __m256 x[N];
        for (int c = 0; c < N; ++c) {
            x[c] = _mm256_loadu_ps(pl.x[c] + start + j);
            Pin(x[c]);
        }
        for (int m = 0; m < kFsconvGroup; ++m) {
            __m256 coef = _mm256_loadu_ps(row[m] + j);
            Pin(coef);
            for (int c = 0; c < N; ++c) {
                acc[m][c] = _mm256_fmadd_ps(x[c], coef, acc[m][c]);
            }
        }
    }
    StoreSums(pl, acc, k);
}

// The groups of outputs from output k on share rows with the groups `period`
// groups apart, whose inputs start `advance` samples further on.
struct GroupRepeat {
    int32_t period;
    int32_t advance;
};

GroupRepeat RepeatOf(const fsconv_state *s)
{
    const int32_t period = s->nCycle / std::gcd(s->nCycle, kFsconvGroup);
    const int64_t outputs = static_cast<int64_t>(period) * kFsconvGroup;
    return {period, static_cast<int32_t>(outputs * s->nDown / s->nUp)};
}

// The rows of the group of outputs from output `first` on, shifted against the samples
// from the first output's start on; returns that start.
int32_t GroupRows(const fsconv_state *s, int32_t first, const float **row)
{
    OutputWalk w(s, first);
    const int32_t start = w.Start();
    for (int32_t m = 0; m < kFsconvGroup; ++m) {
        row[m] = w.Row() - (w.Start() - start);
        w.Next();
    }
    return start;
}

// The outputs from output `first` on, one at a time.
template <int N>
FSCONV_AVX2 void SingleOutputs(const fsconv_state *s, const Planes<N> &pl, int32_t first, int32_t count)
{
    OutputWalk w(s, first);
    for (int32_t k = first; k < count; ++k) {
        OneOutput(pl, w.Row(), w.Start(), s->nDotLen, k);
        w.Next();
    }
}

// The planes of the pass R times over, each time one repetition of the rows further on.
template <int R, int N>
Planes<R * N> Repeated(const Planes<N> &pl, GroupRepeat repeat)
{
    Planes<R * N> all;
    for (int r = 0; r < R; ++r) {
        for (int c = 0; c < N; ++c) {
            all.x[r * N + c] = pl.x[c] + r * repeat.advance;
            all.out[r * N + c] = pl.out[c] + r * repeat.period * kFsconvGroup;
        }
    }
    return all;
}

// The groups with the same rows from group j on, R repetitions of the rows at a time
// while R of them remain; returns the first group left and moves start along.
template <int R, int N>
FSCONV_AVX2 int32_t GroupsByRepeats(const Planes<N> &pl, GroupRepeat repeat, const float *const *row, int32_t len,
                                    int32_t groups, int32_t j, int32_t &start)
{
    const Planes<R * N> all = Repeated<R>(pl, repeat);
    for (; j + (R - 1) * repeat.period < groups; j += R * repeat.period) {
        GroupOfOutputs(all, row, start, len, j * kFsconvGroup);
        start += R * repeat.advance;
    }
    return j;
}

// Whole groups of outputs, those with the same rows one after the other, so that the
// rows stay in the first-level cache; then the outputs after the last group. A lone
// channel takes two repetitions of the rows per pass where there are two, so that each
// coefficient vector serves two outputs as it serves two channels.
template <int N>
FSCONV_AVX2 void ByRows(const fsconv_state *s, const Planes<N> &pl, int32_t count)
{
    const int32_t groups = count / kFsconvGroup;
    const GroupRepeat repeat = RepeatOf(s);
    for (int32_t g = 0; g < repeat.period && g < groups; ++g) {
        const float *row[kFsconvGroup];
        int32_t start = GroupRows(s, g * kFsconvGroup, row);
        int32_t j = g;
        if constexpr (N == 1) {
            j = GroupsByRepeats<2>(pl, repeat, row, s->nGroupLen, groups, j, start);
        }
        for (; j < groups; j += repeat.period, start += repeat.advance) {
            GroupOfOutputs(pl, row, start, s->nGroupLen, j * kFsconvGroup);
        }
    }
    SingleOutputs(s, pl, groups * kFsconvGroup, count);
}

}  // namespace

void fsconv_kernel_portable(const fsconv_state *s, float *const *out, int32_t count)
{
    OutputWalk w(s, 0);
    for (int32_t i = 0; i < count; ++i) {
        for (int32_t c = 0; c < s->nChannels; ++c) {
            out[c][i] = Dot(w.Row(), s->ppBuf[c] + w.Start(), s->nDotLen);
        }
        w.Next();
    }
}

FSCONV_AVX2 void fsconv_kernel_avx2(const fsconv_state *s, float *const *out, int32_t count)
{
    int32_t c = 0;
    for (; c + 1 < s->nChannels; c += 2) {
        ByRows(s, Planes<2>{{s->ppBuf[c], s->ppBuf[c + 1]}, {out[c], out[c + 1]}}, count);
    }
    if (c < s->nChannels) {
        ByRows(s, Planes<1>{{s->ppBuf[c]}, {out[c]}}, count);
    }
}

bool fsconv_avx2_supported()
{
    static const bool avx2 = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
    }();
    return avx2;
}

fsconv_kernel fsconv_best_kernel() { return fsconv_avx2_supported() ? fsconv_kernel_avx2 : fsconv_kernel_portable; }
