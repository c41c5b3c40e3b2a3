// WAVE files with a given channel mask (WAVE_FORMAT_EXTENSIBLE), which
// libsndfile does not write, for the tests of channel layouts.
#pragma once

#include <cstdint>
#include <string>

#include "tests/host/test_audio.h"

// Writes data (nFormat is not read; nBits 16 or 24) as WAVE_FORMAT_EXTENSIBLE PCM with dwMask.
void WriteLayoutWave(const std::string &path, const CSoundData &data, int nBits, uint32_t dwMask);
// MakeTone's tone of nFrames frames, written so; returns what was written.
CSoundData WriteToneLayoutWave(const std::string &path, int nRate, int nChannels, int64_t nFrames, int nBits,
                               uint32_t dwMask);
