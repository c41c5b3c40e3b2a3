/*
 * Writes the gain and peak fields of a track or an album through one routine that builds the field
 * names from the scope.
 */
#include "host/loudness/replay_gain_tags.h"

#include <optional>
#include <string>

#include "host/loudness/replay_gain.h"

namespace {

void SetGainFields(CTagSet &tags, const CLoudness &measured, const std::string &scope)
{
    // The empty list removes the field. This comes before the loudness check, so an old R128 gain
    // goes whether or not a new gain follows.
    tags.Set("R128_" + scope + "_GAIN", {});
    const std::optional<double> gainDb = ReplayGainDb(measured.dIntegratedLufs);
    if (!gainDb) {
        tags.Set("REPLAYGAIN_" + scope + "_GAIN", {});
        tags.Set("REPLAYGAIN_" + scope + "_PEAK", {});
        // The reference field is left alone here: its name has no scope, so the other scope's gain
        // may still refer to it.
        return;
    }
    tags.Set("REPLAYGAIN_" + scope + "_GAIN", {ReplayGainText(*gainDb)});
    tags.Set("REPLAYGAIN_" + scope + "_PEAK", {ReplayGainPeakText(measured.dTruePeak)});
    tags.Set("REPLAYGAIN_REFERENCE_LOUDNESS", {ReplayGainReferenceText()});
}

} // namespace

void SetTrackGainFields(CTagSet &tags, const CLoudness &track) { SetGainFields(tags, track, "TRACK"); }

void SetAlbumGainFields(CTagSet &tags, const CLoudness &album) { SetGainFields(tags, album, "ALBUM"); }
