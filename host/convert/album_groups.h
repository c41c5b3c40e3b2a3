// The albums of a batch, for --replaygain album and --loudness-album: the
// conversions to run whose inputs share a folder, or (--album-by tag) an
// album tag. An input without an album tag is an album of its own.
#pragma once

#include <cstddef>
#include <optional>
#include <vector>

#include "host/convert/conversion_plan.h"

struct CAlbumGroups {
    std::vector<std::optional<size_t>> albumOf; // per conversion: its album; nothing when it is not run
    std::vector<std::vector<size_t>> members;   // per album: its conversions, in the plan's order
};

CAlbumGroups GroupAlbums(const CConversionPlan &plan, EAlbumBy by);
