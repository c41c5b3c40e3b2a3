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
        : m_pRows(s->pRows + s->nRowFront), m_pAdvance(s->pAdvance), m_nRowStride(s->nRowStride), m_nCycle(s->nCycle),
          m_nSlot((s->pSlot[s->nPos % s->nUp] + first) % s->nCycle),
          m_nStart(FirstSample(s, s->nPos + static_cast<int64_t>(first) * s->nDown))
    {}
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
FSCONV_AVX2 inline __m256 Pinned(__m256 v)
{
    asm("" : "+x"(v));
    return v;
}

// The planes of one kernel pass, each at the first sample and the first output of its
// group: one channel, or two sharing every coefficient load (two channels, or one
// channel in two periods).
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
FSCONV_AVX2 inline void StoreSums(const Planes<1> &pl, const __m256 (&acc)[kFsconvGroup][1])
{
    _mm_storeu_ps(pl.out[0], Sums(acc[0][0], acc[1][0], acc[2][0], acc[3][0]));
    const __m128 last = Sums(acc[4][0], acc[5][0], acc[4][0], acc[5][0]);
    _mm_storel_pi(reinterpret_cast<__m64 *>(pl.out[0] + 4), last);
}

FSCONV_AVX2 inline void StoreSums(const Planes<2> &pl, const __m256 (&acc)[kFsconvGroup][2])
{
    _mm_storeu_ps(pl.out[0], Sums(acc[0][0], acc[1][0], acc[2][0], acc[3][0]));
    _mm_storeu_ps(pl.out[1], Sums(acc[0][1], acc[1][1], acc[2][1], acc[3][1]));
    // [output 4 and 5 of plane 0, output 4 and 5 of plane 1]
    const __m128 last = Sums(acc[4][0], acc[5][0], acc[4][1], acc[5][1]);
    _mm_storel_pi(reinterpret_cast<__m64 *>(pl.out[0] + 4), last);
    _mm_storeh_pi(reinterpret_cast<__m64 *>(pl.out[1] + 4), last);
}

// The coefficients of a group of outputs, shifted against the samples from the group's
// first sample on (tap j of output m applies to sample j): either a pointer per output
// into the rows in slot order, or one block of the block table, which holds the six
// rows eight taps at a time, one after the other.
struct SlotRows {
    const float *row[kFsconvGroup];
    const float *At(int m, int32_t j) const { return row[m] + j; }
};

// Where taps j .. j + 7 of row m lie in a block of the block table (j a multiple of 8).
constexpr int32_t InBlock(int m, int32_t j) { return j * kFsconvGroup + m * kFsconvLanes; }

struct BlockRows {
    const float *block;
    const float *At(int m, int32_t j) const { return block + InBlock(m, j); }
};

// Outputs 0 .. 5 of each plane of the pass: each sample vector serves the six outputs,
// each coefficient vector every plane. Inlined into each caller, which then keeps its
// planes in registers across passes.
template <int N, typename Rows>
FSCONV_AVX2 __attribute__((always_inline)) inline void GroupOfOutputs(const Planes<N> &pl, const Rows &rows,
                                                                      int32_t len)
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
            x[c] = Pinned(_mm256_loadu_ps(pl.x[c] + j));
        }
        for (int m = 0; m < kFsconvGroup; ++m) {
            const __m256 coef = Pinned(_mm256_loadu_ps(rows.At(m, j)));
            for (int c = 0; c < N; ++c) {
                acc[m][c] = _mm256_fmadd_ps(x[c], coef, acc[m][c]);
            }
        }
    }
    StoreSums(pl, acc);
}

// The planes at the group of outputs from output `first` on, whose first sample is
// `start`, for R periods in a row.
template <int R, int N>
Planes<R * N> PlanesAt(const fsconv_state *s, const Planes<N> &pl, int32_t first, int32_t start)
{
    Planes<R * N> at;
    for (int r = 0; r < R; ++r) {
        for (int c = 0; c < N; ++c) {
            at.x[r * N + c] = pl.x[c] + start + r * s->nPeriodAdvance;
            at.out[r * N + c] = pl.out[c] + first + r * s->nPeriod;
        }
    }
    return at;
}

// The group from output `first` on in its first `reps` periods, one after the other while
// its rows are in the first-level cache. A lone channel takes two periods per pass, so
// that each coefficient vector serves two outputs as it serves two channels.
template <int N, typename Rows>
FSCONV_AVX2 void GroupInEveryPeriod(const fsconv_state *s, const Planes<N> &pl, const Rows &rows, int32_t first,
                                    int32_t start, int32_t reps)
{
    const int32_t period = s->nPeriod;
    const int32_t advance = s->nPeriodAdvance;
    int32_t r = 0;
    if constexpr (N == 1) {
        for (; r + 2 <= reps; r += 2) {
            GroupOfOutputs(PlanesAt<2>(s, pl, first + r * period, start + r * advance), rows, s->nGroupLen);
        }
    }
    for (; r < reps; ++r) {
        GroupOfOutputs(PlanesAt<1>(s, pl, first + r * period, start + r * advance), rows, s->nGroupLen);
    }
}

// The first `count` outputs of the group (fewer than six): one pass over the group into
// scratch planes, of which those outputs are kept.
template <int N, typename Rows>
FSCONV_AVX2 void PartOfGroup(const fsconv_state *s, const Planes<N> &at, const Rows &rows, int32_t count)
{
    float part[N][kFsconvGroup];
    Planes<N> scratch;
    for (int c = 0; c < N; ++c) {
        scratch.x[c] = at.x[c];
        scratch.out[c] = part[c];
    }
    GroupOfOutputs(scratch, rows, s->nGroupLen);
    for (int c = 0; c < N; ++c) {
        std::copy(part[c], part[c] + count, at.out[c]);
    }
}

// The rows of the group of outputs from output `first` on, in slot order; returns the
// group's first sample.
int32_t SlotRowsFrom(const fsconv_state *s, int32_t first, SlotRows &rows)
{
    OutputWalk w(s, first);
    const int32_t start = w.Start();
    for (int m = 0; m < kFsconvGroup; ++m) {
        rows.row[m] = w.Row() - (w.Start() - start);
        w.Next();
    }
    return start;
}

// The rows of the group of outputs from output `first` on, which begins block b: in
// slot order, or the block's own from the block table; returns the group's first sample.
int32_t RowsOfBlock(const fsconv_state *s, int32_t /*b*/, int32_t first, SlotRows &rows)
{
    return SlotRowsFrom(s, first, rows);
}

int32_t RowsOfBlock(const fsconv_state *s, int32_t b, int32_t first, BlockRows &rows)
{
    rows.block = s->pBlocks + static_cast<std::ptrdiff_t>(b) * kFsconvGroup * s->nGroupLen;
    return FirstSample(s, s->nPos + static_cast<int64_t>(first) * s->nDown);
}

// Where the blocks of places begin: every sixth place, and, where six does not divide
// the period, the last block ends the period and overlaps the one before.
int32_t BlockPlace(const fsconv_state *s, int32_t b) { return std::min(b * kFsconvGroup, s->nPeriod - kFsconvGroup); }

// The first block that begins at or after `place` (nBlocks: none before the next period).
int32_t BlockFrom(const fsconv_state *s, int32_t place)
{
    const int32_t b = (place + kFsconvGroup - 1) / kFsconvGroup;
    return b < s->nBlocks && BlockPlace(s, b) >= place ? b : s->nBlocks;
}

// Where output 0 falls in the period: at its slot, or, where the period is several
// cycles long, at whichever of its slot's places leaves the fewest outputs before a
// block begins.
int32_t FirstPlace(const fsconv_state *s)
{
    auto before = [](int32_t place) { return (kFsconvGroup - place % kFsconvGroup) % kFsconvGroup; };
    int32_t best = s->pSlot[s->nPos % s->nUp];
    for (int32_t place = best + s->nCycle; place < s->nPeriod; place += s->nCycle) {
        best = before(place) < before(best) ? place : best;
    }
    return best;
}

// The outputs by their place in the period: those before the first block that begins
// in the call, each block in every period where it lies whole, then those after the
// last whole block.
template <typename Rows, int N>
FSCONV_AVX2 void ByPeriodsWith(const fsconv_state *s, const Planes<N> &pl, int32_t count)
{
    const int32_t period = s->nPeriod;
    const int32_t place0 = FirstPlace(s);
    const int32_t firstBlock = BlockFrom(s, place0);
    const int32_t blocksFrom = firstBlock < s->nBlocks ? BlockPlace(s, firstBlock) : period;
    const int32_t head = std::min(count, blocksFrom - place0);
    if (head > 0) {
        SlotRows rows;
        const int32_t start = SlotRowsFrom(s, 0, rows);
        PartOfGroup(s, PlanesAt<1>(s, pl, 0, start), rows, head);
    }
    if (head == count) {
        return;
    }
    for (int32_t b = 0; b < s->nBlocks; ++b) {
        const int32_t first = BlockPlace(s, b) - place0 + (b < firstBlock ? period : 0);
        if (first + kFsconvGroup <= count) {
            Rows rows;
            const int32_t start = RowsOfBlock(s, b, first, rows);
            GroupInEveryPeriod(s, pl, rows, first, start, (count - first - kFsconvGroup) / period + 1);
        }
    }
    // The last outputs, fewer than a group, that no whole block covered: from the first
    // block of the last period that is not whole, or from the call's first block.
    const int32_t end = place0 + count;
    const int32_t lastPeriod = (end - 1) / period * period;
    if (end - lastPeriod == period) {
        return;
    }
    int32_t tail = lastPeriod + std::min((end - lastPeriod) / kFsconvGroup * kFsconvGroup, period - kFsconvGroup);
    int32_t block = BlockFrom(s, tail - lastPeriod);
    if (tail < blocksFrom) {
        tail = blocksFrom;
        block = firstBlock;
    }
    if (tail < end) {
        const int32_t first = tail - place0;
        Rows rows;
        const int32_t start = RowsOfBlock(s, block, first, rows);
        PartOfGroup(s, PlanesAt<1>(s, pl, first, start), rows, count - first);
    }
}

// The rows from the block table, or in slot order where the cycle is too short for one.
template <int N>
FSCONV_AVX2 void ByPeriods(const fsconv_state *s, const Planes<N> &pl, int32_t count)
{
    if (s->pBlocks != nullptr) {
        ByPeriodsWith<BlockRows>(s, pl, count);
    } else {
        ByPeriodsWith<SlotRows>(s, pl, count);
    }
}

} // namespace

void fsconv_build_blocks(fsconv_state *s)
{
    const int32_t len = s->nGroupLen;
    for (int32_t b = 0; b < s->nBlocks; ++b) {
        float *block = s->pBlocks + static_cast<std::ptrdiff_t>(b) * kFsconvGroup * len;
        const int32_t place = BlockPlace(s, b);
        int32_t shift = 0;
        for (int32_t m = 0; m < kFsconvGroup; ++m) {
            const int32_t slot = (place + m) % s->nCycle;
            const float *row = s->pRows + static_cast<std::ptrdiff_t>(slot) * s->nRowStride + s->nRowFront - shift;
            for (int32_t j = 0; j < len; ++j) {
                block[InBlock(m, j - j % kFsconvLanes) + j % kFsconvLanes] = row[j];
            }
            shift += s->pAdvance[slot];
        }
    }
}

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
