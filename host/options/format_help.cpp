/*
 * Builds the help texts on output formats from the format tables, so a changed row changes the
 * help with it. Small functions turn one format into a text, or into an empty one where a setting
 * does not apply. GroupedByText runs such a function over the known formats and merges those whose
 * texts are equal, so an empty text is how a format stays out of a list. RatesText and
 * SettingsText describe a single format and give "-" when there is nothing to tell.
 */
#include "host/options/format_help.h"

#include <quarnel/quarnelconv.h>

#include <algorithm>
#include <iterator>
#include <utility>
#include <vector>

#include "host/options/mp3_bit_rates.h"
#include "host/options/number_parse.h"

namespace {

// "m4a and aac 32k-512k, ogg 32k-500k": the formats whose pfnText gives a text,
// those of one text together, in the order of the table.
std::string GroupedByText(std::string (*pfnText)(const COutputFormat &format), const char *pszBetween = " ",
                          const char *pszSeparator = ", ")
{
    // A vector searched from the front keeps the groups in the order their texts first appear,
    // which a sorted map would lose. Formats a, b and c with the texts x, y and x give the groups
    // x (a, c) and y (b).
    std::vector<std::pair<std::string, std::vector<std::string>>> groups;
    for (const COutputFormat &format : KnownOutputFormats()) {
        std::string text = pfnText(format);
        if (text.empty()) {
            continue;
        }
        const auto it =
            std::find_if(groups.begin(), groups.end(), [&text](const auto &group) { return group.first == text; });
        if (it != groups.end()) {
            it->second.emplace_back(format.pszName);
        } else {
            groups.push_back({std::move(text), {format.pszName}});
        }
    }
    std::vector<std::string> items;
    for (const auto &[text, names] : groups) {
        items.push_back(JoinedList(names, " and ") + pszBetween + text);
    }
    return JoinedList(items, pszSeparator);
}

std::string BitRateText(const COutputFormat &format)
{
    const COptionRange &range = format.bitRates.range;
    const DWORD nPerChannel = format.bitRates.nDefaultPerChannel;
    switch (format.bitRates.eRule) {
    case EBitRates::Range:
        // The default is added only when it is not 0, and the note on the average only for formats
        // that also have a quality scale; without either the text is just the range, such as
        // "32k-500k".
        return KiloText(static_cast<DWORD>(range.nLowest)) + "-" + KiloText(static_cast<DWORD>(range.nHighest)) +
               (nPerChannel != 0 ? ", default " + KiloText(nPerChannel) + " per channel" : "") +
               (format.quality.range.IsUsed() ? " (an average, instead of --quality)" : "");
    case EBitRates::Mp3Table: return Mp3BitRatesSummary();
    case EBitRates::None:
    case EBitRates::AsGiven:
    // These rules have no range to print, and the empty text drops the format from the list.
    case EBitRates::SetByQuality: break;
    }
    return {};
}

std::string ShortScaleText(const COutputFormat &format)
{
    const CQualityScale &scale = format.quality;
    if (!scale.range.IsUsed()) {
        return {};
    }
    const char *pszBest = " best";
    // The word goes beside the better end: 0 to 9 with the lowest best gives "0 best to 9", and -1
    // to 10 with the highest best gives "-1 to 10 best".
    return std::to_string(scale.range.nLowest) + (scale.bHighestBest ? "" : pszBest) + " to " +
           std::to_string(scale.range.nHighest) + (scale.bHighestBest ? pszBest : "");
}

// "-1..0 level 0, 1 level 1, ...": the level each quality picks.
std::string LevelOfQualityText(const CQualityScale &scale)
{
    std::vector<std::string> items;
    // Each entry of levelQualities is the last quality of its level, and the next level starts one
    // above it, so the entries must rise. A lowest quality of -1 with the entries 0, 1 and 4 gives
    // "-1..0 level 0, 1 level 1, 2..4 level 2".
    long long nFrom = scale.range.nLowest;
    for (size_t level = 0; level < scale.levelQualities.size(); ++level) {
        const long long nTo = scale.levelQualities[level];
        const std::string qualities =
            nFrom == nTo ? std::to_string(nTo) : std::to_string(nFrom) + ".." + std::to_string(nTo);
        items.push_back(qualities + " level " + std::to_string(level));
        nFrom = nTo + 1;
    }
    return JoinedList(items, ", ");
}

std::string ScaleHelpText(const COutputFormat &format)
{
    const CQualityScale &scale = format.quality;
    if (!scale.range.IsUsed()) {
        return {};
    }
    // Without a list of levels the scale has a default of its own; with one, the default shown is
    // a level and nDefault is not used.
    if (scale.levelQualities.empty()) {
        return QualityScaleText(scale) + ", default " + std::to_string(scale.nDefault);
    }
    return QualityScaleText(scale) + ", on the bit-rate levels: " + LevelOfQualityText(scale) + " (default level " +
           std::to_string(QCONV_DEFAULT_BIT_RATE_LEVEL) + ")";
}

std::string CompressionText(const COutputFormat &format)
{
    const CCodecSetting &setting = format.compression;
    if (!setting.range.IsUsed()) {
        return {};
    }
    // The lowest number is called the fastest for every format, so a compression range has to run
    // from fast to small.
    return std::to_string(setting.range.nLowest) + " (fastest) to " + std::to_string(setting.range.nHighest) +
           " (smallest), default " + std::to_string(setting.nDefault);
}

std::string LevelText(const COutputFormat &format)
{
    if (!format.level.IsUsed()) {
        return {};
    }
    return std::to_string(format.level.nLowest) + " to " + std::to_string(format.level.nHighest) + ", default " +
           std::to_string(QCONV_DEFAULT_BIT_RATE_LEVEL);
}

std::string ShapeText(const COutputFormat &format)
{
    const DWORD nRate = format.rates.Only();
    const DWORD nChannels = format.channels.Only();
    // A 0 from either call is taken as no single value. Such a format has no fixed shape and falls
    // to ChannelRuleText instead.
    if (nRate == 0 || nChannels == 0) {
        return {};
    }
    return std::to_string(nRate) + " Hz " + (nChannels == 2 ? "stereo" : "mono");
}

std::string ChannelRuleText(const COutputFormat &format)
{
    // Formats with a fixed shape are listed by FixedShapesHelp, so this test keeps a format from
    // appearing in both lists.
    if (!ShapeText(format).empty()) {
        return {};
    }
    const CRateRange &rates = format.rates;
    // One bound other than 0 is enough to print the rates; with both at 0 the text is the channel
    // rule alone.
    const bool bBounded = rates.nLowest != 0 || rates.nHighest != 0;
    return format.channels.Text() +
           (bBounded ? " at " + std::to_string(rates.nLowest) + " to " + std::to_string(rates.nHighest) + " Hz" : "");
}

} // namespace

// Does not check that the scale is in use, so callers do that first, as ScaleHelpText does. A
// scale of 0 to 9 with the lowest best gives "0 (best) to 9 (smallest)".
std::string QualityScaleText(const CQualityScale &scale)
{
    const char *pszLowest = scale.bHighestBest ? " (smallest)" : " (best)";
    const char *pszHighest = scale.bHighestBest ? " (best)" : " (smallest)";
    return std::to_string(scale.range.nLowest) + pszLowest + " to " + std::to_string(scale.range.nHighest) + pszHighest;
}

std::string QualityScalesShortText() { return GroupedByText(ShortScaleText, ": ", "; "); }

// The texts contain commas themselves, as in ", default 5", so semicolons part the groups.
std::string QualityScalesHelp() { return GroupedByText(ScaleHelpText, ": ", "; "); }

std::string BitRatesHelp() { return GroupedByText(BitRateText); }

// Goes row by row instead of through GroupedByText, so equal level texts are not merged. The names
// come from a test that accepts the rows sharing this row's dwValue.
std::string LevelsHelp()
{
    std::vector<std::string> items;
    for (const COutputFormat &format : EmbedderFormats()) {
        if (const std::string text = LevelText(format); !text.empty()) {
            const DWORD dwValue = format.dwValue;
            items.push_back(FormatCodesText([dwValue](const COutputFormat &row) { return row.dwValue == dwValue; }) +
                            ": " + text);
        }
    }
    return JoinedList(items, "; ");
}

std::string CompressionHelp() { return GroupedByText(CompressionText, ": "); }

std::string RatesText(const COutputFormat &format)
{
    const auto &rates = QCONV_SAMPLE_RATES;
    // One search from the front and one from the back give the lowest and highest allowed rate,
    // which relies on QCONV_SAMPLE_RATES being in rising order. Gaps between the two are not
    // shown.
    const auto first =
        std::find_if(std::begin(rates), std::end(rates), [&](DWORD n) { return format.rates.Allows(n); });
    const auto last =
        std::find_if(std::rbegin(rates), std::rend(rates), [&](DWORD n) { return format.rates.Allows(n); });
    // Must come before either iterator is read. A rate found from the front is also found from the
    // back, so this one test covers both.
    if (first == std::end(rates)) {
        return "-";
    }
    return *first == *last ? std::to_string(*first) + " Hz"
                           : std::to_string(*first) + " to " + std::to_string(*last) + " Hz";
}

std::string SettingsText(const COutputFormat &format)
{
    std::string settings;
    const auto add = [&settings](const char *pszOption, const std::string &text) {
        if (!text.empty()) {
            // The separator goes before each entry except the first, and empty texts are skipped,
            // so none is left dangling.
            settings += (settings.empty() ? "" : "; ") + std::string(pszOption) + " " + text;
        }
    };
    add("--compression", CompressionText(format));
    add("--quality", ScaleHelpText(format));
    add("--bitrate", BitRateText(format));
    add("--level", LevelText(format));
    if (format.bOpusRateControl) {
        add("--vbr", "(default), --cvbr or --hard-cbr");
    }
    return settings.empty() ? std::string("-") : settings;
}

std::string FixedShapesHelp()
{
    const std::string fixed = GroupedByText(ShapeText, " are ");
    // An empty list is returned as it is, since " only" would otherwise stand alone.
    return fixed.empty() ? fixed : fixed + " only";
}

std::string ChannelRulesHelp() { return GroupedByText(ChannelRuleText); }
