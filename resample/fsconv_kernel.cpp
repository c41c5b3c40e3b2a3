#include "resample/fsconv_kernel.h"

#include <immintrin.h>

#include <algorithm>
#include <cstddef>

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

// The planes of one kernel pass: one channel, or two sharing every coefficient load
// (two channels, or one channel at two repetitions of the rows).
template <int N>
struct Planes {
    const float *x[N];
    float *out[N];
};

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

// A group of consecutive outputs: their rows, shifted against the samples from the first
// output's first sample on, that sample, and the first output.
struct Group {
    const float *row[kFsconvGroup];
    int32_t start;
    int32_t first;
};

// The group of outputs from output `first` on, where the walk is; leaves the walk after it.
Group GroupAt(OutputWalk &w, int32_t first)
{
    Group g{};
    g.start = w.Start();
    g.first = first;
    for (int32_t m = 0; m < kFsconvGroup; ++m) {
        g.row[m] = w.Row() - (w.Start() - g.start);
        w.Next();
    }
    return g;
}

// The planes of the pass R times over, each time one period of outputs further on.
template <int R, int N>
Planes<R * N> Repeated(const fsconv_state *s, const Planes<N> &pl)
{
    Planes<R * N> all;
    for (int r = 0; r < R; ++r) {
        for (int c = 0; c < N; ++c) {
            all.x[r * N + c] = pl.x[c] + r * s->nPeriodAdvance;
            all.out[r * N + c] = pl.out[c] + r * s->nPeriod;
        }
    }
    return all;
}

// The group's outputs in periods r .. reps - 1, R periods per pass while R remain; returns
// the first period left.
template <int R, int N>
FSCONV_AVX2 int32_t GroupInPeriods(const fsconv_state *s, const Planes<N> &pl, const Group &g, int32_t r, int32_t reps)
{
    const Planes<R * N> all = Repeated<R>(s, pl);
    for (; r + R <= reps; r += R) {
        GroupOfOutputs(all, g.row, g.start + r * s->nPeriodAdvance, s->nGroupLen, g.first + r * s->nPeriod);
    }
    return r;
}

// The group in every period where it lies whole within the `count` outputs, one after the
// other while its rows are in the first-level cache. A lone channel takes two periods per
// pass, so that each coefficient vector serves two outputs as it serves two channels.
template <int N>
FSCONV_AVX2 void GroupInEveryPeriod(const fsconv_state *s, const Planes<N> &pl, const Group &g, int32_t count)
{
    if (g.first + kFsconvGroup > count) {
        return;
    }
    const int32_t reps = (count - g.first - kFsconvGroup) / s->nPeriod + 1;
    int32_t r = 0;
    if constexpr (N == 1) {
        r = GroupInPeriods<2>(s, pl, g, r, reps);
    }
    GroupInPeriods<1>(s, pl, g, r, reps);
}

// Outputs `first` .. count - 1, fewer than a group: one pass over the whole group into
// scratch planes, of which those outputs are kept.
template <int N>
FSCONV_AVX2 void PartOfGroup(const fsconv_state *s, const Planes<N> &pl, int32_t first, int32_t count)
{
    float part[N][kFsconvGroup];
    Planes<N> scratch;
    for (int c = 0; c < N; ++c) {
        scratch.x[c] = pl.x[c];
        scratch.out[c] = part[c];
    }
    OutputWalk w(s, first);
    const Group g = GroupAt(w, 0);
    GroupOfOutputs(scratch, g.row, g.start, s->nGroupLen, 0);
    for (int c = 0; c < N; ++c) {
        std::copy(part[c], part[c] + (count - first), pl.out[c] + first);
    }
}

// The outputs by their place in the period of the rows: each group of places in every
// period, then the outputs after the last whole group. Where the groups do not tile the
// period, the last one overlaps the one before it and writes those outputs again.
template <int N>
FSCONV_AVX2 void ByPeriods(const fsconv_state *s, const Planes<N> &pl, int32_t count)
{
    const int32_t period = s->nPeriod;
    OutputWalk w(s, 0);
    int32_t first = 0;
    for (; first + kFsconvGroup <= period; first += kFsconvGroup) {
        GroupInEveryPeriod(s, pl, GroupAt(w, first), count);
    }
    if (first < period) {
        OutputWalk last(s, period - kFsconvGroup);
        GroupInEveryPeriod(s, pl, GroupAt(last, period - kFsconvGroup), count);
    }
    if (count == 0) {
        return;
    }
    // The last output's place in its period, and the places before it that whole groups cover.
    const int32_t place = (count - 1) % period;
    const int32_t covered = place + 1 == period ? period : (place + 1) / kFsconvGroup * kFsconvGroup;
    if (covered <= place) {
        PartOfGroup(s, pl, count - 1 - place + covered, count);
    }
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
        ByPeriods(s, Planes<2>{{s->ppBuf[c], s->ppBuf[c + 1]}, {out[c], out[c + 1]}}, count);
    }
    if (c < s->nChannels) {
        ByPeriods(s, Planes<1>{{s->ppBuf[c]}, {out[c]}}, count);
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
