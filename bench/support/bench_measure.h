// What the benchmarks share: CPU time, medians, and input WAVE files.
#pragma once

#include <qrt/wintypes.h>

#include <string>
#include <vector>

// CPU time of this process and of its finished children (user + system). Under
// a loaded machine it varies far less than the wall clock.
double CpuSeconds();

// The middle value of the measurements (the upper one of an even count).
double Median(std::vector<double> values);

// Writes little-endian PCM of nBits (16 or 24) as a WAVE file: plain PCM for
// 16-bit mono or stereo, WAVE_FORMAT_EXTENSIBLE otherwise.
void WriteWaveFile(const std::string &path, DWORD nRate, int nChannels, int nBits, const std::vector<BYTE> &pcm);
