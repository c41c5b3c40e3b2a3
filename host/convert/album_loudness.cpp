/*
 * Measures the input files of each album, works out one gain for the album and copies it to the
 * entry of every member. Conversions outside the albums keep an empty entry.
 */
#include "host/convert/album_loudness.h"

#include <memory>

#include "host/loudness/file_loudness.h"

namespace {

// The album's gain; error names the first file that cannot be measured.
CAlbumGain AlbumGain(const CConversionPlan &plan, const std::vector<size_t> &members, double dTargetLufs,
                     double dCeilingDbtp)
{
    // Held by pointer so that the addresses collected in measured stay valid while this vector
    // grows.
    std::vector<std::unique_ptr<CLoudnessMeter>> meters;
    std::vector<const CLoudnessMeter *> measured;
    CAlbumGain album;
    for (const size_t nConversion : members) {
        const std::string &input = plan.conversions[nConversion].input;
        meters.push_back(std::make_unique<CLoudnessMeter>());
        std::string error;
        if (!MeasureFileLoudness(input, *meters.back(), error)) {
            // One file that cannot be measured ends the work on its album; all members then get
            // this error in place of a gain.
            album.error = input + ": cannot measure the album's loudness: " + error;
            return album;
        }
        measured.push_back(meters.back().get());
    }
    album.gain = PlanTargetGain(CLoudnessMeter::Together(measured), dTargetLufs, dCeilingDbtp);
    return album;
}

} // namespace

std::vector<CAlbumGain> PlanAlbumGains(const CConversionPlan &plan, const CAlbumGroups &groups, double dTargetLufs,
                                       double dCeilingDbtp)
{
    std::vector<CAlbumGain> gains(plan.conversions.size());
    for (const std::vector<size_t> &members : groups.members) {
        const CAlbumGain album = AlbumGain(plan, members, dTargetLufs, dCeilingDbtp);
        for (const size_t nConversion : members) {
            gains[nConversion] = album;
        }
    }
    return gains;
}
