// Reading back what quarnel wrote with an independent decoder, and measuring
// the pitch of a tone in it.
#pragma once

#include <string>

#include "tests/formats/format_expectations.h"
#include "tests/host/test_audio.h"

// The file decoded by libsndfile, or by ffmpeg into a WAVE file beside it that
// libsndfile then reads; nRate 0 when the decoder cannot read it.
CSoundData DecodeOutput(const std::string &path, EDecoder decoder, const std::string &folder);

// What ffprobe prints of the file's entries ("stream=sample_rate,channels"), as CSV without keys.
std::string ProbeEntries(const std::string &entries, const std::string &path, const std::string &folder);

// The frequency in Hz of the tone on one channel, from the upward crossings
// through a band around zero between two times of the decoded audio (so that
// coding noise near zero adds no crossing).
double ToneFrequency(const CSoundData &sound, int nChannel, double dFromSeconds, double dToSeconds);

// Each channel of what MakeTone wrote (channel n at 440 (n + 1) Hz) still
// sounds its own tone after decoding, within 1 %; nSkipChannel (an LFE whose
// codec keeps only low frequencies) is not checked, -1 for none.
void ExpectEveryChannelsTone(const CSoundData &decoded, int nSkipChannel = -1);
