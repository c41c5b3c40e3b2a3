/*
 * Puts a CConversionResult into two forms: a one-word verdict and a JSON object. ResultJson takes
 * its "result" value from ResultWord, so the two agree. The paths, format, counters and warnings
 * are written for every result, while the loudness figures, the action and the reason or error
 * appear just when they apply.
 */
#include "host/convert/conversion_result.h"

#include <cmath>
#include <utility>

#include "host/options/output_formats.h"
#include "host/report/json_object.h"

const char *ResultWord(const CConversionResult &result)
{
    // Tested first because a skipped file may also have bSucceeded false, which would read as
    // "failed" below.
    if (!result.skipReason.empty()) {
        return "skipped";
    }
    // A dry run that did not succeed falls through and reads "failed".
    if (result.bDryRun && result.bSucceeded) {
        return "planned";
    }
    return result.bSucceeded ? "ok" : "failed";
}

std::string ResultJson(const CConversionResult &result)
{
    CJsonObject json;
    json.Add("input", result.input);
    json.Add("output", result.output);
    const COutputFormat *format = FindFormatByValue(result.dwFormatValue);
    json.Add("format", format != nullptr ? format->pszName : DescribeFormat(result.dwFormatValue));
    json.Add("format_value", result.dwFormatValue);
    json.Add("input_rate", result.nInputRate);
    json.Add("output_rate", result.nOutputRate);
    json.Add("input_channels", result.nInputChannels);
    json.Add("output_channels", result.nOutputChannels);
    json.Add("bits", result.nBits);
    json.Add("frames", static_cast<uint64_t>(result.ullFrames));
    json.Add("samples_written", static_cast<uint64_t>(result.ullSamplesWritten));
    json.Add("clipped_samples", static_cast<uint64_t>(result.ullClippedSamples));
    json.Add("duration_ms", static_cast<int64_t>(result.llDurationMs));
    json.Add("writer_status", result.dwWriterStatus);
    const std::pair<const char *, const std::optional<double> *> figures[] = {
        {"loudness_lufs", &result.loudnessLufs},
        {"gain_applied_db", &result.gainAppliedDb},
        {"true_peak_dbtp", &result.truePeakDbtp},
        {"album_loudness_lufs", &result.albumLoudnessLufs},
    };
    for (const auto &[pszKey, pFigure] : figures) {
        // JSON has no number for infinity or NaN, so such a figure is left out like one that was
        // not measured.
        if (pFigure->has_value() && std::isfinite(**pFigure)) {
            json.AddDecimal(pszKey, **pFigure, 2);
        }
    }
    json.Add("result", ResultWord(result));
    if (!result.action.empty()) {
        json.Add("action", result.action);
    }
    json.Add("warnings", result.warnings);
    // Same precedence as ResultWord: a skipped file gets a "reason" and no "error", even with
    // bSucceeded false.
    if (!result.skipReason.empty()) {
        json.Add("reason", result.skipReason);
    } else if (!result.bSucceeded) {
        json.Add("error", result.error);
    }
    return json.Text();
}
