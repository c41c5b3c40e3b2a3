// Test helpers: a straightforward double-precision evaluation of the resampler's
// filter from a state's own phase tables, a core that runs a whole stream, and the
// kernels this processor runs.
#pragma once

#include <algorithm>
#include <cstdint>
#include <memory>
#include <random>
#include <vector>

#include "resample/fsconv_core.h"
#include "resample/fsconv_kernel.h"

using Plane = std::vector<float>;

struct StateDeleter {
    void operator()(fsconv_state *s) const { fsconv_destroy(s); }
};
using StatePtr = std::unique_ptr<fsconv_state, StateDeleter>;

inline StatePtr MakeState(int32_t in, int32_t out, int32_t channels = 1, int32_t maxIn = 4096)
{
    return StatePtr(fsconv_create(in, out, channels, maxIn, 0.0f, 0));
}

// Output k of a whole stream, evaluated literally: centre at input k x M / L, phase
// tables against the samples either side of it, zero before the stream and after it.
inline std::vector<double> ReferenceOutput(const fsconv_state &s, const Plane &x)
{
    const int64_t L = s.nUp;
    const int64_t M = s.nDown;
    const int64_t H = s.nHalfTaps;
    const int64_t n = static_cast<int64_t>(x.size());
    auto at = [&](int64_t j) {
        return j >= 2 * H && j < 2 * H + n ? static_cast<double>(x[static_cast<size_t>(j - 2 * H)]) : 0.0;
    };
    std::vector<double> y;
    for (int64_t k = 0; k * M < n * L; ++k) {
        const int64_t pos = 3 * L * H + k * M;
        const int64_t idx = pos / L;
        const int64_t ph = pos % L;
        double acc = 0.0;
        int64_t start = idx - 2 * H + 1;
        if (ph == 0) {
            acc = at(idx - H) * s.fCentre;
            start = idx - 2 * H;
        }
        double sum = 0.0;
        for (int64_t t = 0; t < H; ++t) {
            sum += at(start + t) * s.ppPhase[ph][t] + at(idx - t) * s.ppPhase[L - ph][t];
        }
        y.push_back(sum + acc);
    }
    return y;
}

// Feeds the planes through process calls of the given sizes (cycled), then flushes;
// returns every output plane of the stream.
inline std::vector<Plane> RunStream(fsconv_state *s, const std::vector<Plane> &in, const std::vector<int32_t> &sizes)
{
    const size_t C = in.size();
    const size_t total = in[0].size();
    const auto room = static_cast<size_t>(fsconv_max_output(s));
    std::vector<Plane> scratch(C, Plane(room));
    std::vector<float *> outs(C);
    for (size_t c = 0; c < C; ++c) {
        outs[c] = scratch[c].data();
    }
    std::vector<Plane> result(C);
    auto append = [&](int32_t count) {
        for (size_t c = 0; c < C; ++c) {
            result[c].insert(result[c].end(), scratch[c].begin(), scratch[c].begin() + count);
        }
    };
    size_t pos = 0;
    for (size_t call = 0; pos < total; ++call) {
        const size_t n = std::min(total - pos, static_cast<size_t>(sizes[call % sizes.size()]));
        for (size_t c = 0; c < C; ++c) {
            std::copy(in[c].begin() + static_cast<ptrdiff_t>(pos), in[c].begin() + static_cast<ptrdiff_t>(pos + n),
                      fsconv_input_planes(s)[c]);
        }
        append(fsconv_process(s, outs.data(), static_cast<int32_t>(n)));
        pos += n;
    }
    append(fsconv_flush(s, outs.data()));
    return result;
}

struct KernelCase {
    const char *name;
    fsconv_kernel kernel;
};

// The kernels this processor runs.
inline std::vector<KernelCase> Kernels()
{
    std::vector<KernelCase> k{{"portable", fsconv_kernel_portable}};
    if (fsconv_avx2_supported()) {
        k.push_back({"avx2", fsconv_kernel_avx2});
    }
    return k;
}

inline Plane Noise(size_t n, uint32_t seed)
{
    std::mt19937 gen(seed);
    std::uniform_real_distribution<float> dist(-1.0f, 1.0f);
    Plane p(n);
    for (float &v : p) {
        v = dist(gen);
    }
    return p;
}

inline int64_t CeilFrames(int64_t frames, const fsconv_state &s) { return (frames * s.nUp + s.nDown - 1) / s.nDown; }
