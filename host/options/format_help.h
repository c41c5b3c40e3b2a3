// The format table's facts as the help of the convert options lists them, so
// that no list of formats is written by hand.
#pragma once

#include <string>

#include "host/options/output_formats.h"

// "0 (best) to 9 (smallest)": one format's --quality scale.
std::string QualityScaleText(const CQualityScale &scale);
// "mp3: 0 best to 9; ogg: -1 to 10 best": every format's, in short.
std::string QualityScalesShortText();
// The same with each format's default, and for a quality that picks the
// bit-rate level, the level of each quality.
std::string QualityScalesHelp();
// "ogg 32k-500k, opus 6k-510k, ...": the bit rates each format takes.
std::string BitRatesHelp();
// "flac: 0 (fastest) to 8 (smallest), default 5": the compression levels.
std::string CompressionHelp();
// "format code 1: 0 to 7, default 4": the bit-rate levels of the bundled components' values.
std::string LevelsHelp();
// "x and y are 44100 Hz stereo only": the formats of one shape; empty for none.
std::string FixedShapesHelp();
// "wav 1 to 8, flac 1, 2 or 6, ...": the channels (and rates) of the others.
std::string ChannelRulesHelp();

// One format's facts as `quarnel formats` lists them: "8000 to 48000 Hz",
// "44100 Hz", "8000 to 192000 Hz" (the converter's 13 rates within them).
std::string RatesText(const COutputFormat &format);
// "--quality 0 (best) to 9 (smallest), default 2; ...": the settings it takes; "-" for none.
std::string SettingsText(const COutputFormat &format);
