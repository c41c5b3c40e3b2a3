#include "resample/fsconv_core.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <numeric>

#include "resample/fsconv_kernel.h"

namespace {

constexpr double kPi = 3.14159265359;
constexpr double kDefaultAttenuation = 60.0;
constexpr int32_t kCacheLine = 64;

// Common factor of the two rates over the primes 2, 3, 5 and 7; -1 when a rate is 0.
int32_t CommonFactor(int32_t inRate, int32_t outRate)
{
    if (inRate == 0 || outRate == 0) {
        return -1;
    }
    int32_t d = 1;
    for (int32_t p : {2, 3, 5, 7}) {
        while (inRate % p == 0 && outRate % p == 0) {
            inRate /= p;
            outRate /= p;
            d *= p;
        }
    }
    return d;
}

double KaiserBeta(double a)
{
    if (a >= 50.0) {
        return 0.1102 * (a - 8.7);
    }
    if (a > 21.0) {
        return 0.5842 * std::pow(a - 21.0, 0.4) + 0.07886 * (a - 21.0);
    }
    return 0.0;
}

// Modified Bessel function of the first kind, order 0, from its first 30 series terms.
double BesselI0(double x)
{
    double sum = 1.0;
    double term = 1.0;
    for (int i = 1; i < 30; ++i) {
        term = term * (x * 0.5) / i;
        sum += term * term;
    }
    return sum;
}

// H from the Kaiser length estimate N per phase (H = N / 2), or 0 when no length exists.
int32_t HalfTaps(double attenuation, int32_t inRate, int32_t half, int32_t cutoff)
{
    if (cutoff <= 0 || cutoff >= half) {
        return 0;
    }
    const double d = attenuation > 21.0 ? (attenuation - 7.95) * 0.06963788300835655 : 0.9222;
    const double n = std::ceil(d * inRate / (2.0 * half - 2.0 * cutoff)) + 1.0;
    if (n >= static_cast<double>(INT32_MAX)) {
        return 0;
    }
    return static_cast<int32_t>(n) / 2;
}

size_t RoundUp(size_t n, size_t unit) { return (n + unit - 1) / unit * unit; }

float *AllocFloats(size_t n)
{
    const size_t bytes = RoundUp(std::max<size_t>(n, 1) * sizeof(float), kCacheLine);
    return static_cast<float *>(std::aligned_alloc(kCacheLine, bytes));
}

// Positions stay below (capacity + 2H) x L + M; they must fit the 32-bit record.
bool FitsPositions(int64_t capacity, int64_t halfTaps, int64_t up, int64_t down)
{
    return (capacity + 2 * halfTaps) * up + down <= INT32_MAX && up * halfTaps <= INT32_MAX;
}

// Windowed sinc h(k), k = 1..K, into the phase tables; h(0) into fCentre.
bool DesignPhases(fsconv_state *s)
{
    const int32_t L = s->nUp;
    const int32_t H = s->nHalfTaps;
    const int64_t K = static_cast<int64_t>(L) * H;
    const double beta = KaiserBeta(s->fAttenuation);
    const double f = 2.0 * s->nCutoff / (static_cast<double>(L) * s->nInRate);
    const double g = L * static_cast<double>(s->fGain);

    auto *window = static_cast<double *>(std::malloc(static_cast<size_t>(K + 1) * sizeof(double)));
    if (window == nullptr) {
        return false;
    }
    const double i0Beta = BesselI0(beta);
    for (int64_t k = 1; k <= K; ++k) {
        const double r = static_cast<double>(k) / static_cast<double>(K);
        window[k] = BesselI0(beta * std::sqrt(1.0 - r * r)) / i0Beta;
    }
    auto h = [&](int64_t k) {
        const double kd = static_cast<double>(k);
        return static_cast<float>(g * std::sin(kPi * f * kd) / (kPi * kd) * window[k]);
    };
    s->fCentre = static_cast<float>(f * g);
    for (int32_t t = 0; t < H; ++t) {
        s->ppPhase[0][t] = h(static_cast<int64_t>(H - t) * L);
    }
    for (int32_t p = 1; p < L; ++p) {
        for (int32_t t = 0; t < H; ++t) {
            s->ppPhase[p][t] = h(static_cast<int64_t>(H - 1 - t) * L + p);
        }
    }
    std::free(window);
    return true;
}

// The output at `slot` falls on phase (slot x M) mod L; one on phase 0 reads one
// sample more than the others, x[idx - 2H], so its row starts a sample earlier.
int32_t PhaseOf(const fsconv_state *s, int32_t slot)
{
    return static_cast<int32_t>(static_cast<int64_t>(slot) * s->nDown % s->nUp);
}

int32_t Lead(int32_t phase) { return phase == 0 ? 1 : 0; }

// Input advance from the first sample of the output at slot `slot` to that of the next one.
int32_t Advance(const fsconv_state *s, int32_t slot)
{
    const int32_t ph = PhaseOf(s, slot);
    const int32_t next = (ph + s->nDown) % s->nUp;
    return (ph + s->nDown) / s->nUp + Lead(ph) - Lead(next);
}

// One row per slot applied to the samples from x[idx - 2H + 1] on (from x[idx - 2H]
// on phase 0): the slot's phase ph followed by phase L - ph reversed, with the centre
// coefficient between them on phase 0.
void BuildRows(fsconv_state *s)
{
    const int32_t L = s->nUp;
    const int32_t H = s->nHalfTaps;
    const size_t stride = static_cast<size_t>(s->nRowStride);
    std::memset(s->pRows, 0, stride * static_cast<size_t>(s->nCycle) * sizeof(float));
    for (int32_t slot = 0; slot < s->nCycle; ++slot) {
        const int32_t ph = PhaseOf(s, slot);
        s->pSlot[ph] = slot;
        s->pAdvance[slot] = Advance(s, slot);
        float *row = s->pRows + static_cast<size_t>(slot) * stride + s->nRowFront;
        const float *first = s->ppPhase[ph];
        const float *second = s->ppPhase[L - ph];
        std::copy(first, first + H, row);
        if (ph == 0) {
            row[H] = s->fCentre;
        }
        for (int32_t u = 0; u < H; ++u) {
            row[H + Lead(ph) + u] = second[H - 1 - u];
        }
    }
}

// How far `size` consecutive outputs reach, over every slot the first can fall on:
// the largest distance from the first output's first sample to the last output's,
// and the largest number of samples from the first output's first sample to the end
// of any output's row.
struct GroupReach {
    int32_t spread;
    int32_t taps;
};

GroupReach ReachOf(const fsconv_state *s, int32_t size)
{
    GroupReach reach{0, 0};
    for (int32_t first = 0; first < s->nCycle; ++first) {
        int32_t offset = 0;
        for (int32_t m = 0; m < size; ++m) {
            const int32_t slot = (first + m) % s->nCycle;
            reach.taps = std::max(reach.taps, offset + s->nHistory + Lead(PhaseOf(s, slot)));
            reach.spread = std::max(reach.spread, offset);
            offset += Advance(s, slot);
        }
    }
    return reach;
}

int32_t RoundUpToLanes(int32_t n) { return static_cast<int32_t>(RoundUp(static_cast<size_t>(n), kFsconvLanes)); }

// Outputs after which the rows of a group of consecutive outputs recur: the cycle, or,
// for a short cycle that groups do not tile, the fewest cycles that they do. In a long
// cycle the one group that overlaps its neighbour costs little.
int32_t PeriodOf(int32_t cycle)
{
    constexpr int32_t kShortCycle = 8 * kFsconvGroup;
    return cycle % kFsconvGroup == 0 || cycle >= kShortCycle ? cycle : std::lcm(cycle, kFsconvGroup);
}

// With fewer than six slots a block of six places would hold the same rows over again:
// there the kernel takes them in slot order.
bool HasBlockTable(const fsconv_state *s) { return s->nCycle >= kFsconvGroup; }

void LayOutRows(fsconv_state *s)
{
    s->nPeriod = PeriodOf(s->nCycle);
    s->nPeriodAdvance = static_cast<int32_t>(static_cast<int64_t>(s->nPeriod) * s->nDown / s->nUp);
    s->nBlocks = (s->nPeriod + kFsconvGroup - 1) / kFsconvGroup;
    const GroupReach group = ReachOf(s, kFsconvGroup);
    s->nRowFront = group.spread;
    s->nDotLen = RoundUpToLanes(ReachOf(s, 1).taps);
    s->nGroupLen = RoundUpToLanes(group.taps);
    s->nRowStride = RoundUpToLanes(s->nRowFront + s->nGroupLen);
}

// Floats before the first channel buffer in its block, so that every input plane starts
// on a cache line: callers copy whole blocks of input into the planes, which the C
// library does several times slower on some processors between unlike alignments.
size_t BufferFront(int32_t halfTaps)
{
    const size_t line = kCacheLine / sizeof(float);
    return (line - 2 * static_cast<size_t>(halfTaps) % line) % line;
}

bool AllocTables(fsconv_state *s, int32_t capacity)
{
    const size_t L = static_cast<size_t>(s->nUp);
    const size_t H = static_cast<size_t>(s->nHalfTaps);
    const size_t C = static_cast<size_t>(s->nChannels);
    s->ppPhase = static_cast<float **>(std::calloc(L + 1, sizeof(float *)));
    s->ppBuf = static_cast<float **>(std::calloc(C, sizeof(float *)));
    s->ppIn = static_cast<float **>(std::malloc(C * sizeof(float *)));
    s->pAcc = static_cast<float *>(std::calloc(C, sizeof(float)));
    const size_t cycle = static_cast<size_t>(s->nCycle);
    s->pRows = AllocFloats(cycle * static_cast<size_t>(s->nRowStride));
    if (HasBlockTable(s)) {
        s->pBlocks = AllocFloats(static_cast<size_t>(s->nBlocks) * kFsconvGroup * static_cast<size_t>(s->nGroupLen));
    }
    s->pAdvance = static_cast<int32_t *>(std::malloc(cycle * sizeof(int32_t)));
    s->pSlot = static_cast<int32_t *>(std::calloc(L, sizeof(int32_t)));
    if (s->ppPhase == nullptr || s->ppBuf == nullptr || s->ppIn == nullptr || s->pAcc == nullptr ||
        s->pRows == nullptr || (HasBlockTable(s) && s->pBlocks == nullptr) || s->pAdvance == nullptr ||
        s->pSlot == nullptr) {
        return false;
    }
    s->ppPhase[0] = AllocFloats(L * H);
    if (s->ppPhase[0] == nullptr) {
        return false;
    }
    for (size_t p = 1; p < L; ++p) {
        s->ppPhase[p] = s->ppPhase[0] + p * H;
    }
    s->ppPhase[L] = s->ppPhase[0];

    // One block for all channels; each buffer has room for the history, the largest
    // input (or the flush's H zeros) and the zero taps that the kernels read past it.
    const size_t stride = RoundUp(static_cast<size_t>(capacity) + static_cast<size_t>(s->nGroupLen) + kFsconvLanes,
                                  kCacheLine / sizeof(float));
    const size_t front = BufferFront(s->nHalfTaps);
    float *block = AllocFloats(front + stride * C);
    if (block == nullptr) {
        return false;
    }
    std::memset(block, 0, (front + stride * C) * sizeof(float));
    for (size_t c = 0; c < C; ++c) {
        s->ppBuf[c] = block + front + c * stride;
        s->ppIn[c] = s->ppBuf[c] + 2 * H;
    }
    return true;
}

int32_t OutputsReady(const fsconv_state *s, int32_t end)
{
    const int64_t room = static_cast<int64_t>(end) * s->nUp - s->nPos;
    if (room <= 0) {
        return 0;
    }
    return static_cast<int32_t>((room + s->nDown - 1) / s->nDown);
}

// Filters every output whose last input has arrived, then keeps the last 2H samples.
int32_t Run(fsconv_state *s, float *const *out, int32_t n)
{
    const int32_t history = s->nHistory;
    const int32_t count = OutputsReady(s, n + history);
    if (count > 0) {
        s->pKernel(s, out, count);
        s->nPos += count * s->nDown;
    }
    for (int32_t c = 0; c < s->nChannels; ++c) {
        std::memmove(s->ppBuf[c], s->ppBuf[c] + n, static_cast<size_t>(history) * sizeof(float));
    }
    s->nPos -= s->nUp * n;
    return count;
}

void Rewind(fsconv_state *s)
{
    for (int32_t c = 0; c < s->nChannels; ++c) {
        std::memset(s->ppBuf[c], 0, static_cast<size_t>(s->nHistory) * sizeof(float));
    }
    s->nPos = 3 * s->nUp * s->nHalfTaps;
}

} // namespace

fsconv_state *fsconv_create(int32_t inRate, int32_t outRate, int32_t channels, int32_t maxIn, float attenuationDb,
                            int32_t cutoffHz)
{
    if (inRate < 0 || outRate < 0 || channels <= 0 || maxIn <= 0) {
        return nullptr;
    }
    const int32_t d = CommonFactor(inRate, outRate);
    if (d <= 0) {
        return nullptr;
    }
    const int32_t half = std::min(inRate, outRate) / 2;
    const int32_t cutoff = cutoffHz > 0 ? cutoffHz : static_cast<int32_t>(std::floor(half * 0.95 + 0.5));
    const float attenuation = attenuationDb > 0.0f ? attenuationDb : static_cast<float>(kDefaultAttenuation);
    const int32_t H = HalfTaps(attenuation, inRate, half, cutoff);
    const int32_t L = outRate / d;
    const int32_t M = inRate / d;
    const int32_t capacity = std::max(maxIn, H);
    if (H <= 0 || !FitsPositions(capacity, H, L, M)) {
        return nullptr;
    }

    auto *s = static_cast<fsconv_state *>(std::calloc(1, sizeof(fsconv_state)));
    if (s == nullptr) {
        return nullptr;
    }
    s->nInRate = inRate;
    s->nOutRate = outRate;
    s->nChannels = channels;
    s->nCutoff = cutoff;
    s->nHalfTaps = H;
    s->nUp = L;
    s->nDown = M;
    s->nHistory = 2 * H;
    s->nMaxIn = maxIn;
    s->nBufLen = capacity + 2 * H;
    s->fGain = 1.0f;
    s->fAttenuation = attenuation;
    s->nCycle = L / std::gcd(L, M);
    LayOutRows(s);
    s->pKernel = fsconv_best_kernel();
    if (!AllocTables(s, capacity) || !DesignPhases(s)) {
        fsconv_destroy(s);
        return nullptr;
    }
    BuildRows(s);
    if (s->pBlocks != nullptr) {
        fsconv_build_blocks(s);
    }
    Rewind(s);
    return s;
}

void fsconv_destroy(fsconv_state *state)
{
    if (state == nullptr) {
        return;
    }
    if (state->ppPhase != nullptr) {
        std::free(state->ppPhase[0]);
    }
    if (state->ppBuf != nullptr && state->ppBuf[0] != nullptr) {
        std::free(state->ppBuf[0] - BufferFront(state->nHalfTaps));
    }
    std::free(state->ppPhase);
    std::free(state->ppBuf);
    std::free(state->ppIn);
    std::free(state->pAcc);
    std::free(state->pRows);
    std::free(state->pBlocks);
    std::free(state->pAdvance);
    std::free(state->pSlot);
    std::free(state);
}

int32_t fsconv_process(fsconv_state *state, float *const *out, int32_t n)
{
    if (state == nullptr || out == nullptr || n < 0 || n > state->nMaxIn) {
        return -1;
    }
    return Run(state, out, n);
}

int32_t fsconv_flush(fsconv_state *state, float *const *out)
{
    if (state == nullptr || out == nullptr) {
        return -1;
    }
    const int32_t H = state->nHalfTaps;
    for (int32_t c = 0; c < state->nChannels; ++c) {
        std::memset(state->ppIn[c], 0, static_cast<size_t>(H) * sizeof(float));
    }
    const int32_t count = Run(state, out, H);
    Rewind(state);
    return count;
}

int32_t fsconv_max_output(const fsconv_state *state)
{
    if (state == nullptr) {
        return 0;
    }
    const int64_t frames = std::max(state->nMaxIn, state->nHalfTaps);
    const int64_t product = static_cast<int64_t>(state->nOutRate) * frames;
    return static_cast<int32_t>(std::ceil(static_cast<double>(product) / state->nInRate)) + 1;
}

float **fsconv_input_planes(fsconv_state *state) { return state->ppIn; }
