// The loudness fields of a tag set, kept true for the output: ReplayGain
// (REPLAYGAIN_TRACK_GAIN, REPLAYGAIN_ALBUM_GAIN in dB against a reference
// 5 dB above EBU R128's, and their peaks as linear sample values) and the
// R128_TRACK_GAIN and R128_ALBUM_GAIN of Opus (Q7.8 fixed point dB against
// -23 LUFS), which Opus takes in place of ReplayGain.
#pragma once

#include <string>
#include <vector>

#include "host/tags/tag_set.h"

// After the audio was made dGainDb louder: gains lowered by dGainDb, peaks
// raised by its factor. A value that cannot be read, a peak that would pass
// full scale and the level data of iTunNORM are dropped, and named in leftOut.
void AdjustLevelFields(CTagSet &tags, double dGainDb, std::vector<std::string> &leftOut);

// For Opus: ReplayGain gains become R128 gains (where the input has none);
// the REPLAYGAIN_ fields go, named in leftOut when nothing takes their place.
void LevelFieldsForOpus(CTagSet &tags, std::vector<std::string> &leftOut);

// For every other format: R128 gains become ReplayGain gains (where the
// input has none), and the R128 fields go.
void LevelFieldsForReplayGain(CTagSet &tags);
