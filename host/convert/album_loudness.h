// --loudness-album: each album's files are measured first, as played one
// after another, and all of them get the one gain that brings the album to
// the target (held under the true-peak ceiling).
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "host/convert/album_groups.h"
#include "host/loudness/loudness_target.h"

struct CAlbumGain {
    std::optional<CTargetGain> gain; // nothing for a silent album, or one that could not be measured
    std::string error;               // why a file of the album could not be measured, naming it
};

// One entry per conversion; those of no album get nothing.
std::vector<CAlbumGain> PlanAlbumGains(const CConversionPlan &plan, const CAlbumGroups &groups, double dTargetLufs,
                                       double dCeilingDbtp);
