#include "host/sync/source_kind.h"

#include <taglib/mp4file.h>

#include "host/convert/output_target.h"
#include "host/info/audio_file_info.h"
#include "host/options/format_options.h"

namespace {

bool IsMp4File(std::string_view head) { return head.size() >= 8 && head.substr(4, 4) == "ftyp"; }

bool IsAlac(const std::string &path)
{
    TagLib::MP4::File file(path.c_str(), true, TagLib::AudioProperties::Fast);
    return file.isValid() && file.audioProperties() != nullptr &&
           file.audioProperties()->codec() == TagLib::MP4::Properties::ALAC;
}

// Whether the widths a lossless format writes keep the source's.
bool KeepsWidth(const CAudioFileInfo &info, const COutputFormat &format, const CConvertOptions &options)
{
    if (IsLossyFormat(format)) {
        return true;
    }
    const unsigned nOutputBits = static_cast<unsigned>(options.bits.value_or(info.nBits > 16 ? 24 : 16));
    return info.nBits == nOutputBits;
}

} // namespace

bool IsLossyFormat(const COutputFormat &format)
{
    return format.bitRates.eRule != EBitRates::None || format.quality.range.IsUsed();
}

CSourceKind ReadSourceKind(const std::string &path)
{
    CSourceKind kind;
    const std::string head = FileHead(path);
    kind.pContent = FindFormatByContent(head);
    if (kind.pContent != nullptr && IsMp4File(head) && IsAlac(path)) {
        kind.pContent = nullptr; // MP4, but lossless: not what the m4a format writes
    }
    kind.bLossy = kind.pContent != nullptr && IsLossyFormat(*kind.pContent);
    return kind;
}

bool IsInFormat(const CSourceKind &kind, const COutputFormat &format)
{
    return kind.pContent != nullptr && FileKindOfValue(kind.pContent->dwValue) == FileKindOfValue(format.dwValue);
}

bool CopiesAsItIs(const std::string &path, const CSourceKind &kind, const COutputFormat &format,
                  const CConvertOptions &options)
{
    // A level change, or loudness to measure for the tags, needs the samples decoded.
    const bool bLevel = options.gainDb || options.normDb || options.loudnessLufs || options.replayGain;
    if (!IsInFormat(kind, format) || options.sync.bReencode || bLevel) {
        return false;
    }
    CAudioFileInfo info;
    std::string ignored;
    if (!ReadAudioFileInfo(path, info, ignored)) {
        return false;
    }
    // An Opus source is compared at 48000 Hz, the rate it decodes at and the one Opus output is written at.
    const DWORD nRate = info.nRate;
    const DWORD nOnlyChannels = format.channels.Only();
    const DWORD nOutputRate = options.sampleRate.value_or(DefaultOutputRate(format, nRate));
    const DWORD nOutputChannels = options.channels.value_or(nOnlyChannels != 0 ? nOnlyChannels : info.nChannels);
    return nOutputRate == nRate && nOutputChannels == info.nChannels && KeepsWidth(info, format, options);
}
