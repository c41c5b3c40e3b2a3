// Filter kernels of the resampler core: a portable one and, where the processor
// has them, one with AVX2 and FMA. Both give the same results within float rounding.
#pragma once

#include "resample/fsconv_core.h"

void fsconv_kernel_portable(const fsconv_state *state, float *const *out, int32_t count);
void fsconv_kernel_avx2(const fsconv_state *state, float *const *out, int32_t count);
// Three outputs at two repetitions of their rows per pass (four for a lone channel):
// fewer coefficient loads, and fewer taps where a group of three spreads over fewer
// samples than one of six.
void fsconv_kernel_avx2_pairs(const fsconv_state *state, float *const *out, int32_t count);

bool fsconv_avx2_supported();

// The fastest kernel this processor runs for the state's rows: the pairs kernel for one
// channel where the largest call repeats the rows of a group of three at least
// kFsconvMonoRepeats times (the wrapper's calls, half as large, then hold each row at least
// twice; with fewer repetitions its passes hold too few sums to keep the multiply-adds
// busy), else the kernel of groups of six. With two channels or more the groups of six
// share every coefficient load between channels already and are as fast or faster.
fsconv_kernel fsconv_best_kernel(const fsconv_state *state);

// Taps per vector step: dot lengths are multiples of this.
constexpr int32_t kFsconvLanes = 8;

// Consecutive outputs one kernel pass computes together.
constexpr int32_t kFsconvGroup = 6;

// Consecutive outputs one pass of the pairs kernel computes together.
constexpr int32_t kFsconvTriple = 3;

constexpr int32_t kFsconvMonoRepeats = 4;
