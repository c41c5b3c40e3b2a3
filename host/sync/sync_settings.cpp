/*
 * Turns conversion options into one line of text by appending a piece for each option that is set,
 * in a fixed order, so equal options give equal text. An audio source's text starts with "-f" and
 * a copied file's with "copy", so the two kinds differ even under the same naming options. Both
 * take their naming part from the same helper. Nothing is kept between calls.
 */
#include "host/sync/sync_settings.h"

#include <cstdio>

namespace {

std::string Hex(DWORD dwValue)
{
    // "0x", eight digits and the closing zero take 11 of the 16 characters.
    char text[16];
    std::snprintf(text, sizeof text, "0x%08X", dwValue);
    return text;
}

// Tests whether a value is present, not what it is: a level set to 0 adds " --level 0", an unset
// one adds nothing.
template <typename T>
void AddOption(std::string &text, const char *pszName, const std::optional<T> &value)
{
    if (value) {
        text += std::string(" ") + pszName + " " + std::to_string(*value);
    }
}

void AddFlag(std::string &text, const char *pszName, bool bSet)
{
    if (bSet) {
        text += std::string(" ") + pszName;
    }
}

std::string NamingSettings(const CConvertOptions &options, bool bPortable)
{
    std::string text;
    if (!options.nameTemplate.empty()) {
        text += " --name " + options.nameTemplate;
    }
    AddFlag(text, "--rename-collisions", options.bRenameCollisions);
    AddFlag(text, "--portable-names", bPortable);
    return text;
}

const char *LossySourceText(ELossySource eChoice)
{
    switch (eChoice) {
    case ELossySource::Convert: return "convert";
    case ELossySource::Copy: return "copy";
    case ELossySource::Skip: return "skip";
    }
    return "";
}

} // namespace

std::string AudioSettings(const CConvertOptions &options, bool bPortable, const COutputFormat &format,
                          const CSourceKind &kind)
{
    std::string text = "-f " + Hex(format.dwValue);
    AddOption(text, "-r", options.sampleRate);
    AddOption(text, "-c", options.channels);
    AddOption(text, "-b", options.bits);
    AddOption(text, "--gain", options.gainDb);
    AddOption(text, "--norm", options.normDb);
    AddFlag(text, "--no-dither", options.bNoDither);
    AddFlag(text, "--mix first", options.bMixFirst);
    AddOption(text, "--bitrate", options.bitRate);
    AddOption(text, "--level", options.level);
    AddOption(text, "--quality", options.quality);
    AddOption(text, "--finish-mode", options.finishMode);
    if (options.fileId) {
        text += " --file-id";
        for (const BYTE byte : *options.fileId) {
            // Hex gives ten characters, and from position 8 on only the last two digits are left:
            // 0x0A becomes "0x0000000A", then "0A".
            text += Hex(byte).substr(8);
        }
    }
    // Kept in the order given, since the order of the arguments decides the order of a field's
    // values.
    for (const CTagArgument &tag : options.tags) {
        text += " --tag " + tag.key + "=" + tag.value;
    }
    AddFlag(text, "--no-tags", options.bNoTags);
    AddFlag(text, "--salvage", options.bSalvage);
    text += NamingSettings(options, bPortable);
    // For other sources the choice is left out, so changing it does not alter their text.
    if (kind.bLossy && IsLossyFormat(format) && !IsInFormat(kind, format)) {
        text += std::string(" --lossy-source ") + LossySourceText(options.sync.lossySource);
    }
    AddFlag(text, "--reencode", options.sync.bReencode && IsInFormat(kind, format));
    return text;
}

std::string CopySettings(const CConvertOptions &options, bool bPortable)
{
    return "copy" + NamingSettings(options, bPortable);
}
