#include "host/convert/format_options.h"

#include <quarnel/quarnelconv.h>

#include <algorithm>
#include <functional>
#include <vector>

#include "host/convert/output_format.h"

namespace {

// The writer that a format code selects decides which settings are read: the
// level only by the container writer (code 1); the bit rate by the component
// writers and the host's encoders; the file identifier and the finish mode by
// the writers whose components store or take them (codes 1, 4, 6, 9, 0x1004).
// WAVE and FLAC read none of these. The gain is not among them: quarnel applies
// it itself where the converter does not.
enum EFormatOption : unsigned { kLevel = 1, kBitRate = 2, kFileId = 4, kFinishMode = 8 };

unsigned OptionsOfFormatCode(WORD wFormatCode)
{
    switch (wFormatCode) {
    case QCONV_FORMAT_CODE_VEXA: return kLevel | kBitRate | kFileId | kFinishMode;
    case QCONV_FORMAT_CODE_TAMO:
    case QCONV_FORMAT_CODE_TAMO_MODE:
    case QCONV_FORMAT_CODE_TAMO_MODE2:
    case QCONV_FORMAT_CODE_MP4: return kBitRate | kFileId | kFinishMode;
    case QCONV_FORMAT_CODE_WAVE:
    case QCONV_FORMAT_CODE_FLAC: return 0;
    default: return kBitRate;
    }
}

struct COptionUse {
    unsigned option;
    const char *pszName;
    const char *pszWhich; // the formats that use it, as the user reads it
    bool (*pfnGiven)(const CConvertOptions &options);
};

const COptionUse kOptionUses[] = {
    {kLevel, "--level", "the formats with bit-rate levels (format code 1)",
     [](const CConvertOptions &o) { return o.level.has_value(); }},
    {kBitRate, "--bitrate", "the lossy formats", [](const CConvertOptions &o) { return o.bitRate.has_value(); }},
    {kFileId, "--file-id", "the formats that store a file identifier (format codes 1, 4, 6, 9 and 0x1004)",
     [](const CConvertOptions &o) { return o.fileId.has_value(); }},
    {kFinishMode, "--finish-mode", "the formats whose encoder takes a finish mode (format codes 1, 4, 6, 9 and 0x1004)",
     [](const CConvertOptions &o) { return o.finishMode.has_value(); }},
};

// The texts of every known format, each once, joined as a user reads a list.
std::string JoinWithOr(const std::function<std::string(const COutputFormat &)> &fnText)
{
    std::vector<std::string> texts;
    for (const COutputFormat &format : KnownOutputFormats()) {
        std::string one = fnText(format);
        if (std::find(texts.begin(), texts.end(), one) == texts.end()) {
            texts.push_back(std::move(one));
        }
    }
    std::string text;
    for (size_t i = 0; i < texts.size(); ++i) {
        text += (i == 0 ? "" : i + 1 == texts.size() ? " or " : ", ") + texts[i];
    }
    return text;
}

} // namespace

std::string UnusedOptionError(const CConvertOptions &options, DWORD dwFormatValue)
{
    const unsigned used = OptionsOfFormatCode(static_cast<WORD>(dwFormatValue >> 16));
    for (const COptionUse &use : kOptionUses) {
        if (use.pfnGiven(options) && (used & use.option) == 0) {
            return std::string(use.pszName) + " is not used by " + DescribeFormat(dwFormatValue) + " output; it is for " +
                   use.pszWhich;
        }
    }
    return {};
}

bool FormatStoresFileId(DWORD dwFormatValue)
{
    return (OptionsOfFormatCode(static_cast<WORD>(dwFormatValue >> 16)) & kFileId) != 0;
}

std::string KnownFormatNamesText()
{
    return JoinWithOr([](const COutputFormat &format) { return std::string(format.pszName); });
}

std::string KnownExtensionsText()
{
    return JoinWithOr([](const COutputFormat &format) { return std::string(format.pszExtension); });
}
