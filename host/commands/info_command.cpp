#include <cinttypes>
#include <cstdio>

#include "host/commands/commands.h"
#include "host/info/audio_file_info.h"
#include "host/report/json_object.h"
#include "host/tags/tag_property_ids.h"

namespace {

std::string DurationText(int64_t llMs)
{
    char text[48];
    std::snprintf(text, sizeof text, "%" PRId64 ":%02" PRId64 ".%03" PRId64 " (%" PRId64 " ms)", llMs / 60000,
                  llMs / 1000 % 60, llMs % 1000, llMs);
    return text;
}

void PrintLine(const char *pszName, const std::string &value) { std::printf("  %-12s %s\n", pszName, value.c_str()); }

void PrintBlock(const std::string &path, const CAudioFileInfo &info)
{
    std::printf("%s\n", path.c_str());
    PrintLine("container", info.container);
    PrintLine("codec", info.codec);
    PrintLine("rate", std::to_string(info.nRate) + " Hz");
    PrintLine("channels", std::to_string(info.nChannels));
    PrintLine("bits", info.nBits == 0 ? std::string("-") : std::to_string(info.nBits));
    PrintLine("duration", info.llDurationMs < 0 ? std::string("unknown") : DurationText(info.llDurationMs));
    PrintLine("frames", info.llFrames < 0 ? std::string("unknown") : std::to_string(info.llFrames));
    for (const std::string &warning : info.warnings) {
        PrintLine("warning", warning);
    }
    for (const CTagKey &key : TagKeys()) {
        const auto found = info.tags.texts.find(key.pszKey);
        if (found != info.tags.texts.end()) {
            PrintLine(key.pszKey, found->second);
        }
    }
    const auto &picture = info.tags.picture;
    PrintLine("picture", picture ? picture->mime + ", " + std::to_string(picture->data.size()) + " bytes"
                                 : std::string("none"));
}

std::string InfoJson(const std::string &path, const CAudioFileInfo &info)
{
    CJsonObject json;
    json.Add("input", path);
    json.Add("container", info.container);
    json.Add("codec", info.codec);
    json.Add("input_rate", info.nRate);
    json.Add("input_channels", info.nChannels);
    json.Add("bits", info.nBits);
    json.Add("duration_ms", info.llDurationMs);
    json.Add("frames", info.llFrames);
    CJsonObject tags;
    for (const CTagKey &key : TagKeys()) {
        const auto found = info.tags.texts.find(key.pszKey);
        if (found != info.tags.texts.end()) {
            tags.Add(key.pszKey, found->second);
        }
    }
    json.Add("tags", tags);
    json.Add("picture", info.tags.picture.has_value());
    if (info.tags.picture) {
        json.Add("picture_mime", info.tags.picture->mime);
        json.Add("picture_bytes", static_cast<uint64_t>(info.tags.picture->data.size()));
    }
    json.Add("result", "ok");
    json.Add("warnings", info.warnings);
    return json.Text();
}

std::string FailureJson(const std::string &path, const std::string &error)
{
    CJsonObject json;
    json.Add("input", path);
    json.Add("result", "failed");
    json.Add("error", error);
    return json.Text();
}

} // namespace

int RunInfoCommand(const CInfoOptions &options)
{
    int exitCode = 0;
    bool bFirst = true;
    for (const std::string &path : options.files) {
        CAudioFileInfo info;
        std::string error;
        const bool bRead = ReadAudioFileInfo(path, info, error);
        if (!bRead) {
            std::fprintf(stderr, "quarnel: %s: %s\n", path.c_str(), error.c_str());
            exitCode = 1;
        }
        if (options.json) {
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
