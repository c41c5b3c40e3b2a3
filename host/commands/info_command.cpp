/*
 * Reports on audio files, either their properties and tags or their measured loudness, as text
 * blocks or as JSON objects, one to a line. RunInfoCommand passes the whole job to RunInfoLoudness
 * when loudness is asked for, and otherwise reads and prints one file after the other. In both
 * paths a file that fails is reported on stderr, and in JSON also as a failed object, and the
 * remaining files are still handled; the exit code is then 1. For an album the loudness path keeps
 * the meters of the measured files until the end, where ReportAlbum combines them.
 */
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <memory>
#include <vector>

#include "host/commands/commands.h"
#include "host/info/audio_file_info.h"
#include "host/io/utf8_text.h"
#include "host/loudness/file_loudness.h"
#include "host/report/json_object.h"
#include "host/tags/picture_types.h"
#include "host/tags/tag_keys.h"

namespace {

constexpr int kFrontCover = 3;

// Minutes are not folded into hours: 3723004 ms gives "62:03.004 (3723004 ms)". The value must not
// be negative; PrintBlock shows a negative duration as "unknown" and does not call this.
std::string DurationText(int64_t llMs)
{
    char text[48];
    std::snprintf(text, sizeof text, "%" PRId64 ":%02" PRId64 ".%03" PRId64 " (%" PRId64 " ms)", llMs / 60000,
                  llMs / 1000 % 60, llMs % 1000, llMs);
    return text;
}

// A value of several lines (lyrics, a cue sheet) goes on under the first, indented.
void PrintLine(const std::string &name, const std::string &value)
{
    std::string label = EscapedText(name);
    for (size_t nStart = 0;;) {
        const size_t nEnd = value.find('\n', nStart);
        // On the last piece nEnd is npos, and substr cuts the oversized count down to the rest of
        // the value. The escaping is done on each piece after the split.
        std::printf("  %-12s %s\n", label.c_str(), EscapedText(value.substr(nStart, nEnd - nStart)).c_str());
        // A newline at the very end starts no further line: "a\nb\n" prints a beside the label and
        // b under it, then stops. An empty value still prints its label once.
        if (nEnd == std::string::npos || nEnd + 1 == value.size()) {
            return;
        }
        label.clear();
        nStart = nEnd + 1;
    }
}

std::string PictureText(const CTagPicture &picture)
{
    std::string text = std::string(PictureTypeName(picture.nType)) + ", " + picture.mime + ", " +
                       std::to_string(picture.data.size()) + " bytes";
    // The description is added in quotes, and left out altogether when empty.
    return picture.description.empty() ? text : text + ", \"" + picture.description + "\"";
}

void PrintTags(const CTagSet &tags)
{
    // A field with several values repeats its name on a line for each value.
    for (const auto &[name, values] : tags.fields) {
        for (const std::string &value : values) {
            PrintLine(name, value);
        }
    }
    for (const CTagPicture &picture : tags.pictures) {
        PrintLine("picture", PictureText(picture));
    }
    if (tags.pictures.empty()) {
        PrintLine("picture", "none");
    }
    for (const std::string &what : tags.notCarried) {
        PrintLine("not carried", what);
    }
}

void PrintBlock(const std::string &path, const CAudioFileInfo &info)
{
    std::printf("%s\n", path.c_str());
    PrintLine("container", info.container);
    PrintLine("codec", info.codec);
    PrintLine("rate", std::to_string(info.nRate) + " Hz");
    PrintLine("channels", std::to_string(info.nChannels));
    PrintLine("layout", info.layout);
    // Zero bits mean that there is no figure to show, and a negative duration or frame count below
    // means that it is unknown.
    PrintLine("bits", info.nBits == 0 ? std::string("-") : std::to_string(info.nBits));
    PrintLine("duration", info.llDurationMs < 0 ? std::string("unknown") : DurationText(info.llDurationMs));
    PrintLine("frames", info.llFrames < 0 ? std::string("unknown") : std::to_string(info.llFrames));
    for (const std::string &warning : info.warnings) {
        PrintLine("warning", warning);
    }
    PrintTags(info.tags);
}

// The first value of each field the short --tag keys name, under those keys.
CJsonObject ShortKeyTags(const CTagSet &tags)
{
    CJsonObject json;
    for (const CContractField &field : ContractFields()) {
        // Fields the file lacks are left out rather than written empty. Fields outside the table
        // of short keys do not appear here but do in FieldsJson.
        if (tags.Has(field.pszName)) {
            json.Add(field.pszKey, tags.First(field.pszName));
        }
    }
    return json;
}

CJsonObject FieldsJson(const CTagSet &tags)
{
    CJsonObject json;
    for (const auto &[name, values] : tags.fields) {
        json.Add(name, values);
    }
    return json;
}

std::vector<CJsonObject> PicturesJson(const CTagSet &tags)
{
    std::vector<CJsonObject> pictures;
    for (const CTagPicture &picture : tags.pictures) {
        CJsonObject json;
        json.Add("type", picture.nType);
        json.Add("type_name", PictureTypeName(picture.nType));
        json.Add("mime", picture.mime);
        json.Add("bytes", static_cast<uint64_t>(picture.data.size()));
        json.Add("description", picture.description);
        pictures.push_back(json);
    }
    return pictures;
}

// The picture the short form shows: the front cover, else the first.
const CTagPicture *MainPicture(const CTagSet &tags)
{
    // The first front cover wins if there are several. The pointer returned points into tags, so
    // it must not outlive them, and it is null when there are no pictures.
    for (const CTagPicture &picture : tags.pictures) {
        if (picture.nType == kFrontCover) {
            return &picture;
        }
    }
    return tags.pictures.empty() ? nullptr : &tags.pictures.front();
}

void AddTagsJson(const CTagSet &tags, CJsonObject &json)
{
    json.Add("tags", ShortKeyTags(tags));
    json.Add("fields", FieldsJson(tags));
    const CTagPicture *pPicture = MainPicture(tags);
    // This key is written in either case, so a reader can test it before looking for the two that
    // follow, which exist only with a picture.
    json.Add("picture", pPicture != nullptr);
    if (pPicture != nullptr) {
        json.Add("picture_mime", pPicture->mime);
        json.Add("picture_bytes", static_cast<uint64_t>(pPicture->data.size()));
    }
    json.Add("pictures", PicturesJson(tags));
    json.Add("not_carried", tags.notCarried);
}

std::string InfoJson(const std::string &path, const CAudioFileInfo &info)
{
    CJsonObject json;
    json.Add("input", path);
    json.Add("container", info.container);
    json.Add("codec", info.codec);
    json.Add("input_rate", info.nRate);
    json.Add("input_channels", info.nChannels);
    json.Add("channel_layout", info.layout);
    // The numbers go out as they were read: the 0 and the negative values that PrintBlock turns
    // into "-" and "unknown" stay numbers here.
    json.Add("bits", info.nBits);
    json.Add("duration_ms", info.llDurationMs);
    json.Add("frames", info.llFrames);
    AddTagsJson(info.tags, json);
    json.Add("result", "ok");
    json.Add("warnings", info.warnings);
    return json.Text();
}

std::string FailureJson(const std::string &path, const std::string &error)
{
    CJsonObject json;
    json.Add("input", path);
    // The "result" key is shared with the objects for success, so a reader can tell the two kinds
    // apart by its value.
    json.Add("result", "failed");
    json.Add("error", error);
    return json.Text();
}

// One decimal and the unit; "-inf" where there is no finite value (silence).
std::string FigureText(double dValue, const char *pszUnit)
{
    char text[64];
    if (std::isfinite(dValue)) {
        std::snprintf(text, sizeof text, "%.1f %s", dValue, pszUnit);
    } else {
        std::snprintf(text, sizeof text, "-inf %s", pszUnit);
    }
    return text;
}

void PrintLoudnessBlock(const std::string &title, const CLoudness &loudness)
{
    std::printf("%s\n", title.c_str());
    PrintLine("loudness", FigureText(loudness.dIntegratedLufs, "LUFS"));
    PrintLine("range", FigureText(loudness.dRangeLu, "LU"));
    PrintLine("true peak", FigureText(loudness.TruePeakDbtp(), "dBTP"));
    PrintLine("sample peak", FigureText(loudness.SamplePeakDbfs(), "dBFS"));
}

void AddLoudness(CJsonObject &json, const CLoudness &loudness)
{
    // JSON carries two decimals where the text block shows one.
    json.AddDecimal("loudness_lufs", loudness.dIntegratedLufs, 2);
    json.AddDecimal("loudness_range_lu", loudness.dRangeLu, 2);
    json.AddDecimal("true_peak_dbtp", loudness.TruePeakDbtp(), 2);
    json.AddDecimal("sample_peak_dbfs", loudness.SamplePeakDbfs(), 2);
}

std::string LoudnessJson(const std::string &path, const CLoudness &loudness)
{
    CJsonObject json;
    json.Add("input", path);
    AddLoudness(json, loudness);
    json.Add("result", "ok");
    return json.Text();
}

// The album's figures, or why there are none: every file must have been measured.
void ReportAlbum(const CInfoOptions &options, const std::vector<std::unique_ptr<CLoudnessMeter>> &meters)
{
    const size_t nFiles = options.files.size();
    CJsonObject json;
    json.Add("album", true);
    json.Add("files", static_cast<uint64_t>(nFiles));
    // Only measured files have a meter in the list, so a shorter list means failures: with 3 files
    // and 2 meters the message says that 1 of the 3 could not be measured, and no album figures
    // are given.
    if (meters.size() < nFiles) {
        const std::string error = "not measured: " + std::to_string(nFiles - meters.size()) + " of the " +
                                  std::to_string(nFiles) + " files could not be measured";
        std::fprintf(stderr, "quarnel: album: %s\n", error.c_str());
        json.Add("result", "failed");
        // The prefix is added here because the line on stderr gets it from its format string.
        json.Add("error", "album: " + error);
    } else {
        // These pointers are borrowed; the meters stay owned by the caller's list, which outlives
        // the calculation.
        std::vector<const CLoudnessMeter *> tracks;
        for (const auto &pMeter : meters) {
            tracks.push_back(pMeter.get());
        }
        // The album's figures come from the meters themselves, not from an average of the results
        // printed for each file.
        const CLoudness album = CLoudnessMeter::Together(tracks);
        if (!options.bJson) {
            std::printf("\n");
            PrintLoudnessBlock("album (" + std::to_string(nFiles) + " files)", album);
        }
        AddLoudness(json, album);
        json.Add("result", "ok");
    }
    if (options.bJson) {
        std::printf("%s\n", json.Text().c_str());
    }
}

int RunInfoLoudness(const CInfoOptions &options)
{
    int exitCode = 0;
    std::vector<std::unique_ptr<CLoudnessMeter>> meters; // kept for the album
    bool bFirst = true;
    for (const std::string &path : options.files) {
        auto pMeter = std::make_unique<CLoudnessMeter>();
        std::string error;
        if (!MeasureFileLoudness(path, *pMeter, error)) {
            std::fprintf(stderr, "quarnel: %s: %s\n", path.c_str(), error.c_str());
            exitCode = 1;
            if (options.bJson) {
                std::printf("%s\n", FailureJson(path, path + ": " + error).c_str());
            }
            // Standard output to a pipe is buffered in blocks; flushing after each file lets a
            // reader see its result before the next, possibly long, measurement.
            std::fflush(stdout);
            continue;
        }
        const CLoudness loudness = pMeter->Result();
        if (options.bJson) {
            std::printf("%s\n", LoudnessJson(path, loudness).c_str());
        } else {
            std::printf("%s", bFirst ? "" : "\n");
            PrintLoudnessBlock(path, loudness);
            // Cleared only after a printed block, so a first file that fails does not leave a
            // blank line at the top.
            bFirst = false;
        }
        std::fflush(stdout);
        // The meter is moved away only after its own result was taken. Without --album it is freed
        // at the end of each pass, so meters do not pile up over a long list of files.
        if (options.bAlbum) {
            meters.push_back(std::move(pMeter));
        }
    }
    if (options.bAlbum) {
        ReportAlbum(options, meters);
        exitCode = meters.size() < options.files.size() ? 1 : exitCode;
    }
    return exitCode;
}

} // namespace

int RunInfoCommand(const CInfoOptions &options)
{
    if (options.bLoudness) {
        return RunInfoLoudness(options);
    }
    int exitCode = 0;
    bool bFirst = true;
    for (const std::string &path : options.files) {
        // Declared inside the loop so that no tags, warnings or error text carry over from the
        // file before.
        CAudioFileInfo info;
        std::string error;
        const bool bRead = ReadAudioFileInfo(path, info, error);
        if (!bRead) {
            std::fprintf(stderr, "quarnel: %s: %s\n", path.c_str(), error.c_str());
            exitCode = 1;
        }
        if (options.bJson) {
            // The path is put before the error so that the JSON text matches the message on
            // stderr. In text mode a failed file leaves nothing on standard output.
            std::printf("%s\n", (bRead ? InfoJson(path, info) : FailureJson(path, path + ": " + error)).c_str());
        } else if (bRead) {
            std::printf("%s", bFirst ? "" : "\n");
            PrintBlock(path, info);
            bFirst = false;
        }
        std::fflush(stdout);
    }
    return exitCode;
}
