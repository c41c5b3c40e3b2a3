// The output's channels and layout as the format's row and the options leave
// them: kept where the format holds them, a mono input doubled for a format
// that is stereo only, folded down to stereo (or mono) otherwise.
#include <gtest/gtest.h>

#include "host/convert/output_shape.h"

namespace {

using P = EChannelPosition;

// An empty optional stands for an option that was not given. The input's channel count is not
// stored, because the test takes it from the number of positions.
struct CShapeCase {
    const char *pszName;
    const char *pszFormat;
    std::vector<EChannelPosition> positions;
    std::optional<DWORD> channels;    // -c
    std::optional<DWORD> maxChannels; // --max-channels
    DWORD nExpectedChannels;
    DWORD dwExpectedMask;
    bool bFolded;
};

// The positions stand in ascending order of their WAVE mask bits, here 0x1, 0x2, 0x4, 0x8, 0x10
// and 0x20, which add up to 0x3F. The side pair uses 0x200 and 0x400 instead, hence 0x60F for the
// other 5.1 layout.
const std::vector<EChannelPosition> k51 = {P::FrontLeft,    P::FrontRight, P::FrontCentre,
                                           P::LowFrequency, P::BackLeft,   P::BackRight};
const std::vector<EChannelPosition> k51Side = {P::FrontLeft,    P::FrontRight, P::FrontCentre,
                                               P::LowFrequency, P::SideLeft,   P::SideRight};
// Quad and the 4.0 layout below have the same count but different masks, 0x33 and 0x107. Vorbis
// keeps the first and folds the second, and AAC does the reverse, so a decision by count alone
// would fail these cases.
const std::vector<EChannelPosition> kQuad = {P::FrontLeft, P::FrontRight, P::BackLeft, P::BackRight};
const std::vector<EChannelPosition> k40 = {P::FrontLeft, P::FrontRight, P::FrontCentre, P::BackCentre};
// The back centre, 0x100, comes before the side pair because its bit is lower; any other order
// would count as a layout outside the WAVE order.
const std::vector<EChannelPosition> k61 = {P::FrontLeft,  P::FrontRight, P::FrontCentre, P::LowFrequency,
                                           P::BackCentre, P::SideLeft,   P::SideRight};

TEST(OutputShape, ChannelsAndLayoutFollowTheInputWhereTheFormatHoldsThem)
{
    // The mask is nonzero only where the input's layout survives. Folded outputs and doubled mono
    // expect 0, while mono that is kept has the front centre bit, 0x4. The row in no WAVE order
    // has six channels that FLAC could hold by count, but its bits run 0x1, 0x4, 0x2, so it still
    // folds to stereo.
    const CShapeCase cases[] = {
        {"5.1 to FLAC keeps its mask", "flac", k51, {}, {}, 6, 0x3F, false},
        {"4.0 to FLAC", "flac", {P::FrontLeft, P::FrontRight, P::FrontCentre, P::BackCentre}, {}, {}, 4, 0x107, false},
        {"mono to FLAC stays mono", "flac", {P::Mono}, {}, {}, 1, 0x4, false},
        {"5.1 to MP3 folds", "mp3", k51, {}, {}, 2, 0, true},
        {"mono to MP3 stays mono", "mp3", {P::Mono}, {}, {}, 1, 0x4, false},
        {"mono to a stereo-only format is doubled", "0x00010010", {P::Mono}, {}, {}, 2, 0, false},
        {"5.1 to the bundled Vorbis component folds", "0x00010010", k51, {}, {}, 2, 0, true},
        {"5.1 to Vorbis keeps its mask", "ogg", k51, {}, {}, 6, 0x3F, false},
        {"5.1 with side surrounds to Vorbis", "ogg", k51Side, {}, {}, 6, 0x60F, false},
        {"6.1 to Vorbis", "ogg", k61, {}, {}, 7, 0x70F, false},
        {"quad to Vorbis", "ogg", kQuad, {}, {}, 4, 0x33, false},
        {"4.0 to Vorbis folds", "ogg", k40, {}, {}, 2, 0, true},
        {"4.0 to Opus folds", "opus", k40, {}, {}, 2, 0, true},
        {"4.0 to AAC", "m4a", k40, {}, {}, 4, 0x107, false},
        {"quad to AAC folds", "aac", kQuad, {}, {}, 2, 0, true},
        {"6.1 to AAC folds", "m4a", k61, {}, {}, 2, 0, true},
        {"5.1 with side surrounds to AAC", "m4a", k51Side, {}, {}, 6, 0x60F, false},
        {"mono to AAC stays mono", "m4a", {P::Mono}, {}, {}, 1, 0x4, false},
        {"a layout in no WAVE order folds",
         "flac",
         {P::FrontLeft, P::FrontCentre, P::FrontRight, P::BackLeft, P::BackRight, P::LowFrequency},
         {},
         {},
         2,
         0,
         true},
        {"an unknown position folds", "flac", {P::FrontLeft, P::FrontRight, P::Unknown}, {}, {}, 2, 0, true},
        {"above --max-channels folds", "flac", k51, {}, 2, 2, 0, true},
        {"--max-channels 1 folds to mono", "flac", k51, {}, 1, 1, 0, true},
        {"at --max-channels is kept", "flac", {P::FrontLeft, P::FrontRight}, {}, 2, 2, 0x3, false},
        {"-c 2 doubles mono", "flac", {P::Mono}, 2, {}, 2, 0, false},
        {"-c keeps the mask of the same count", "flac", k51, 6, {}, 6, 0x3F, false},
    };
    for (const CShapeCase &c : cases) {
        CConvertOptions options;
        options.channels = c.channels;
        options.maxChannels = c.maxChannels;
        CInputFormat input;
        input.nRate = 48000;
        input.nChannels = static_cast<int>(c.positions.size());
        input.positions = c.positions;
        // ParseFormatArgument takes names as well as 0x values. Its result is dereferenced
        // directly, so each pszFormat in the table has to be one it can parse.
        const COutputShape shape = ChooseOutputShape(FormatOfValue(*ParseFormatArgument(c.pszFormat)), options, input);
        EXPECT_EQ(shape.nChannels, c.nExpectedChannels) << c.pszName;
        EXPECT_EQ(shape.dwChannelMask, c.dwExpectedMask) << c.pszName;
        // A fold is recognised by its reason text, which must stay empty otherwise. Doubling mono
        // changes the channel count too but is not a fold, so -c 2 on a mono input gives two
        // channels and no reason.
        EXPECT_EQ(!shape.foldReason.empty(), c.bFolded) << c.pszName << ": " << shape.foldReason;
    }
}

} // namespace
