// Writes measured loudness into a tag set as ReplayGain 2.0 fields. The
// values measured replace those the input carried, R128 gains included (the
// tag writer turns the ReplayGain gains into R128 gains for Opus).
#pragma once

#include "host/loudness/loudness.h"
#include "host/tags/tag_set.h"

// REPLAYGAIN_TRACK_GAIN, REPLAYGAIN_TRACK_PEAK and REPLAYGAIN_REFERENCE_LOUDNESS;
// a measurement without loudness (silence) removes the track fields.
void SetTrackGainFields(CTagSet &tags, const CLoudness &track);

// REPLAYGAIN_ALBUM_GAIN and REPLAYGAIN_ALBUM_PEAK, the same way.
void SetAlbumGainFields(CTagSet &tags, const CLoudness &album);
