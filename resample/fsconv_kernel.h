// Filter kernels of the resampler core: a portable one and, where the processor
// has them, one with AVX2 and FMA. Both give the same results within float rounding.
#pragma once

#include "resample/fsconv_core.h"

void fsconv_kernel_portable(const fsconv_state *state, float *const *out, int32_t count);
// Six consecutive outputs per pass against each loaded vector of samples, taken by
// their place in the period of the rows: each block of six places in every period of
// the call in turn, two channels sharing every coefficient load, or one channel in
// two periods.
void fsconv_kernel_avx2(const fsconv_state *state, float *const *out, int32_t count);

// Fills the state's block table from its rows in slot order.
void fsconv_build_blocks(fsconv_state *state);

// Whether the processor has AVX2 and FMA, asked once.
bool fsconv_avx2_supported();

// The fastest kernel this processor runs.
fsconv_kernel fsconv_best_kernel();

// Taps per vector step: dot lengths are multiples of this.
constexpr int32_t kFsconvLanes = 8;

// Consecutive outputs one kernel pass computes together.
constexpr int32_t kFsconvGroup = 6;
