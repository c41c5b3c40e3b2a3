/*
 * Reads loudness values out of a tag set's texts, recomputes them and stores them back in place.
 * AdjustLevelFields shifts both gain scales and multiplies the peaks, while the two conversion
 * functions move gains between the names paired in kGains. All three parse through LeadingNumber,
 * and an empty optional stands for a value that cannot be used, which ends in the field being
 * dropped.
 */
#include "host/tags/level_fields.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <optional>

namespace {

// The two names of one gain, so that a conversion reads one and writes the other.
struct CGainPair {
    const char *pszReplayGain;
    const char *pszR128;
};
constexpr CGainPair kGains[] = {
    {"REPLAYGAIN_TRACK_GAIN", "R128_TRACK_GAIN"},
    {"REPLAYGAIN_ALBUM_GAIN", "R128_ALBUM_GAIN"},
};
constexpr const char *kPeaks[] = {"REPLAYGAIN_TRACK_PEAK", "REPLAYGAIN_ALBUM_PEAK"};
constexpr char kReplayGainPrefix[] = "REPLAYGAIN_";
// iTunes' Sound Check data, as an ID3v2 comment or an MP4 freeform item.
constexpr const char *kItunesLevels[] = {"COMMENT:ITUNNORM", "ITUNNORM"};

// ReplayGain's reference loudness (-18 LUFS) against R128's (-23 LUFS).
constexpr double kReferenceOffsetDb = 5.0;
// Eight fractional bits make 256 steps per dB: -7.5 dB is stored as -1920.
constexpr double kQ78 = 256.0;

// "-7.50 dB", "+3.1 dB", "0.988": the number at the start.
std::optional<double> LeadingNumber(const std::string &text)
{
    // from_chars accepts neither leading blanks nor a plus sign, so both are skipped first. Empty
    // or blank text starts the parse at its end, which fails and gives nullopt.
    size_t i = text.find_first_not_of(" \t");
    if (i != std::string::npos && text[i] == '+') {
        ++i;
    }
    double dValue = 0;
    const char *pszStart = text.data() + (i == std::string::npos ? text.size() : i);
    const auto [pEnd, error] = std::from_chars(pszStart, text.data() + text.size(), dValue);
    // Parsing stops at the first character outside the number, so a trailing " dB" does no harm.
    // from_chars also accepts "inf" and "nan", which isfinite turns away.
    return error == std::errc() && pEnd != pszStart && std::isfinite(dValue) ? std::optional<double>(dValue)
                                                                             : std::nullopt;
}

std::string Formatted(const char *pszFormat, double dValue)
{
    char text[48];
    std::snprintf(text, sizeof text, pszFormat, dValue);
    return text;
}

std::string GainText(double dDb) { return Formatted("%.2f dB", dDb); }

// A Q7.8 value, when it fits the field's 16 bits.
std::optional<std::string> R128Text(double dDb)
{
    // Rounding comes before the range check, so the value tested is the one written: -128 dB gives
    // -32768 and still fits, +128 dB gives 32768 and does not.
    const double dValue = std::round(dDb * kQ78);
    if (dValue < -32768.0 || dValue > 32767.0) {
        return std::nullopt;
    }
    // A tiny negative gain rounds to -0.0, which would print as "-0"; the comparison replaces it
    // with plain zero.
    return Formatted("%.0f", dValue == 0.0 ? 0.0 : dValue);
}

// Each value of a field through fnChange; a value it cannot change drops the field.
template <class TChange>
void ChangeField(CTagSet &tags, const std::string &name, TChange fnChange, std::vector<std::string> &leftOut)
{
    const auto found = tags.fields.find(name);
    if (found == tags.fields.end()) {
        return;
    }
    for (std::string &value : found->second) {
        const std::optional<std::string> changed = fnChange(value);
        if (!changed) {
            leftOut.push_back(name + " (no longer true after the gain)");
            // The whole field goes, with any values already changed. The loop runs over the erased
            // vector, so the function must return at once.
            tags.fields.erase(found);
            return;
        }
        value = *changed;
    }
}

} // namespace

void AdjustLevelFields(CTagSet &tags, double dGainDb, std::vector<std::string> &leftOut)
{
    // Without a gain the texts stay exactly as they are, even unreadable ones and the iTunes data.
    if (dGainDb == 0.0) {
        return;
    }
    for (const CGainPair &gain : kGains) {
        ChangeField(
            tags, gain.pszReplayGain,
            [&](const std::string &value) -> std::optional<std::string> {
                const std::optional<double> dDb = LeadingNumber(value);
                // After a gain of 3 dB, "-7.50 dB" becomes "-10.50 dB": louder audio needs less
                // playback gain.
                return dDb ? std::optional<std::string>(GainText(*dDb - dGainDb)) : std::nullopt;
            },
            leftOut);
        ChangeField(
            tags, gain.pszR128,
            [&](const std::string &value) -> std::optional<std::string> {
                const std::optional<double> dQ78 = LeadingNumber(value);
                // The shift is done in dB, then scaled back: "-1920" is -7.5 dB, and 3 dB of gain
                // makes it -10.5 dB, written "-2688".
                return dQ78 ? R128Text(*dQ78 / kQ78 - dGainDb) : std::nullopt;
            },
            leftOut);
    }
    // Peaks are linear amplitudes, hence 20 and not 10 in the exponent: 6 dB is a factor of about
    // 1.995, which takes a peak of 0.4 to 0.798105.
    const double dFactor = std::pow(10.0, dGainDb / 20.0);
    for (const char *pszPeak : kPeaks) {
        ChangeField(
            tags, pszPeak,
            [&](const std::string &value) -> std::optional<std::string> {
                const std::optional<double> dPeak = LeadingNumber(value);
                // With the same 6 dB a peak of 0.6 would reach about 1.197, so the field is
                // dropped rather than clamped to 1.
                const bool bFits = dPeak && *dPeak >= 0.0 && *dPeak * dFactor <= 1.0;
                return bFits ? std::optional<std::string>(Formatted("%.6f", *dPeak * dFactor)) : std::nullopt;
            },
            leftOut);
    }
    for (const char *pszLevels : kItunesLevels) {
        if (tags.fields.erase(pszLevels) != 0) {
            leftOut.push_back(std::string(pszLevels) + " (no longer true after the gain)");
        }
    }
}

void LevelFieldsForOpus(CTagSet &tags, std::vector<std::string> &leftOut)
{
    for (const CGainPair &gain : kGains) {
        const std::optional<double> dDb = LeadingNumber(tags.First(gain.pszReplayGain));
        // The lower reference asks for 5 dB less: "-7.50 dB" becomes -12.5 dB, written "-3200".
        const std::optional<std::string> r128 = dDb ? R128Text(*dDb - kReferenceOffsetDb) : std::nullopt;
        // An R128 gain already present wins. In that case, or when the ReplayGain text is
        // unreadable or out of range, the ReplayGain field stays for the loop below to remove and
        // report.
        if (!tags.Has(gain.pszR128) && r128) {
            tags.Set(gain.pszR128, {*r128});
            // Erased here because its value lives on under the R128 name; the loop below would
            // report it as lost.
            tags.fields.erase(gain.pszReplayGain);
        }
    }
    for (auto it = tags.fields.begin(); it != tags.fields.end();) {
        if (it->first.starts_with(kReplayGainPrefix)) {
            leftOut.push_back(it->first + " (Opus holds R128 gains only)");
            it = tags.fields.erase(it);
        } else {
            ++it;
        }
    }
}

void LevelFieldsForReplayGain(CTagSet &tags)
{
    for (const CGainPair &gain : kGains) {
        const std::optional<double> dQ78 = LeadingNumber(tags.First(gain.pszR128));
        if (!tags.Has(gain.pszReplayGain) && dQ78) {
            // The inverse of the Opus conversion: "-3200" is -12.5 dB and comes out as "-7.50 dB".
            tags.Set(gain.pszReplayGain, {GainText(*dQ78 / kQ78 + kReferenceOffsetDb)});
        }
        // Goes in every case, also when the value was unreadable or a ReplayGain gain was already
        // there.
        tags.fields.erase(gain.pszR128);
    }
}
