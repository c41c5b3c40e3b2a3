// The sample loops of CFsconvWrap: interleaved little-endian PCM bytes to and from one
// float plane per channel, and the clip before packing. Samples are 8-bit unsigned or
// 16-, 24- or 32-bit signed; 1 to 8 channels. Each loop reads and writes only the bytes
// and floats of the frames it is given.
#pragma once

#include <qrt/com.h>

#include <cstddef>

// `frames` frames of nChannels samples of `bits` bits at p into planes[c], one per channel.
void SamplesToPlanes(const BYTE *p, UINT bits, size_t frames, UINT nChannels, float *const *planes);

// One plane per channel of `stride` floats at f into interleaved samples of `bits` bits,
// each value truncated toward zero; values must lie in the width's range (see ClipPlane).
void PlanesToSamples(const float *f, size_t stride, size_t frames, UINT nChannels, UINT bits, BYTE *p);

// Clamps n floats to [lo, hi].
void ClipPlane(float *f, size_t n, float lo, float hi);
