#include "host/info/audio_file_info.h"

#include <sndfile.h>
#include <taglib/fileref.h>
#include <taglib/mp4file.h>
#include <taglib/mpegfile.h>
#include <taglib/opusfile.h>
#include <taglib/vorbisfile.h>

#include <algorithm>
#include <array>

#include "host/input/input_file.h"
#include "host/input/mpeg_audio_reader.h"
#include "host/input/open_audio.h"
#include "host/tags/tag_input_stream.h"
#include "host/tags/tag_reader.h"

namespace {

struct CFormatName {
    int nFormat;
    const char *pszName;
    unsigned nBits;
};

constexpr std::array<CFormatName, 11> kContainers = {{
    {SF_FORMAT_WAV, "wav", 0},   {SF_FORMAT_WAVEX, "wav", 0}, {SF_FORMAT_RF64, "rf64", 0},
    {SF_FORMAT_W64, "w64", 0},   {SF_FORMAT_AIFF, "aiff", 0}, {SF_FORMAT_AU, "au", 0},
    {SF_FORMAT_CAF, "caf", 0},   {SF_FORMAT_FLAC, "flac", 0}, {SF_FORMAT_OGG, "ogg", 0},
    {SF_FORMAT_MPEG, "mp3", 0},  {SF_FORMAT_RAW, "raw", 0},
}};

constexpr std::array<CFormatName, 13> kCodecs = {{
    {SF_FORMAT_PCM_S8, "pcm_s8", 8},    {SF_FORMAT_PCM_U8, "pcm_u8", 8},
    {SF_FORMAT_PCM_16, "pcm_s16", 16},  {SF_FORMAT_PCM_24, "pcm_s24", 24},
    {SF_FORMAT_PCM_32, "pcm_s32", 32},  {SF_FORMAT_FLOAT, "pcm_f32", 32},
    {SF_FORMAT_DOUBLE, "pcm_f64", 64},  {SF_FORMAT_ULAW, "ulaw", 0},
    {SF_FORMAT_ALAW, "alaw", 0},        {SF_FORMAT_VORBIS, "vorbis", 0},
    {SF_FORMAT_OPUS, "opus", 0},        {SF_FORMAT_MPEG_LAYER_III, "mp3", 0},
    {SF_FORMAT_ALAC_16, "alac", 16},
}};

const CFormatName *FindName(const auto &table, int nFormat)
{
    for (const CFormatName &name : table) {
        if (name.nFormat == nFormat) {
            return &name;
        }
    }
    return nullptr;
}

bool ReadWithSndfile(CInputFile &input, CAudioFileInfo &info, std::string &error)
{
    const int fd = input.NewDescriptor();
    if (fd < 0) {
        error = input.Error();
        return false;
    }
    SF_INFO sf{};
    // libsndfile closes the descriptor, also when it cannot open the file.
    SNDFILE *pFile = sf_open_fd(fd, SFM_READ, &sf, SF_TRUE);
    if (pFile == nullptr) {
        error = sf_strerror(nullptr);
        return false;
    }
    sf_close(pFile);
    const CFormatName *container = FindName(kContainers, sf.format & SF_FORMAT_TYPEMASK);
    const CFormatName *codec = FindName(kCodecs, sf.format & SF_FORMAT_SUBMASK);
    info.container = container != nullptr ? container->pszName : "other";
    info.codec = info.container == "flac" ? "flac" : codec != nullptr ? codec->pszName : "other";
    info.nBits = codec != nullptr ? codec->nBits : 0;
    info.nRate = static_cast<unsigned>(sf.samplerate);
    info.nChannels = static_cast<unsigned>(sf.channels);
    if (sf.frames >= 0 && sf.frames != SF_COUNT_MAX && sf.samplerate > 0) {
        info.llFrames = sf.frames;
        info.llDurationMs = sf.frames * 1000 / sf.samplerate;
    }
    return true;
}

void NameTagLibFile(TagLib::File *pFile, CAudioFileInfo &info)
{
    if (auto *pMp4 = dynamic_cast<TagLib::MP4::File *>(pFile)) {
        info.container = "mp4";
        const bool bAlac = pMp4->audioProperties()->codec() == TagLib::MP4::Properties::ALAC;
        info.codec = bAlac ? "alac" : "aac";
        info.nBits = bAlac ? static_cast<unsigned>(pMp4->audioProperties()->bitsPerSample()) : 0;
    } else if (dynamic_cast<TagLib::MPEG::File *>(pFile) != nullptr) {
        info.container = "mp3";
        info.codec = "mp3";
    } else if (dynamic_cast<TagLib::Ogg::Opus::File *>(pFile) != nullptr) {
        info.container = "ogg";
        info.codec = "opus";
    } else if (dynamic_cast<TagLib::Ogg::Vorbis::File *>(pFile) != nullptr) {
        info.container = "ogg";
        info.codec = "vorbis";
    } else {
        info.container = "other";
        info.codec = "other";
    }
}

// For containers libsndfile does not read (MP4, and MP3 where it lacks the decoder).
bool ReadWithTagLib(CInputFile &input, const std::string &path, CAudioFileInfo &info)
{
    const int fd = input.NewTagDescriptor();
    if (fd < 0) {
        return false;
    }
    CTagInputStream stream(fd, path);
    const TagLib::FileRef file(&stream, true, TagLib::AudioProperties::Accurate);
    if (file.isNull() || file.audioProperties() == nullptr) {
        return false;
    }
    const TagLib::AudioProperties *pProperties = file.audioProperties();
    info.nRate = static_cast<unsigned>(pProperties->sampleRate());
    info.nChannels = static_cast<unsigned>(pProperties->channels());
    info.llDurationMs = pProperties->lengthInMilliseconds();
    NameTagLibFile(file.file(), info);
    return info.nRate > 0 && info.nChannels > 0;
}

// MPEG audio is described by quarnel's own reader: libsndfile would let
// libmpg123 print on stderr, and gives an estimate for VBR files without an Info frame.
bool ReadWithMpegReader(CAudioReader &reader, CAudioFileInfo &info)
{
    const auto *pMpeg = dynamic_cast<const CMpegAudioReader *>(&reader);
    if (pMpeg == nullptr) {
        return false;
    }
    const CInputFormat &format = reader.Format();
    info.container = "mp3";
    info.codec = pMpeg->CodecName();
    info.nRate = static_cast<unsigned>(format.nRate);
    info.nChannels = static_cast<unsigned>(format.nChannels);
    if (format.nFrames >= 0) {
        info.llFrames = format.nFrames;
        info.llDurationMs = format.nFrames * 1000 / format.nRate;
    }
    return true;
}

// Frames that decode from the reader's position to the end (or the first error).
int64_t CountFrames(CAudioReader &reader)
{
    constexpr int64_t kChunkFrames = 8192;
    std::vector<uint8_t> buffer(static_cast<size_t>(kChunkFrames) * reader.BytesPerFrame());
    int64_t nFrames = 0;
    for (int64_t nGot = 0; (nGot = reader.Read(buffer.data(), kChunkFrames)) > 0;) {
        nFrames += nGot;
    }
    return nFrames;
}

// A length the header declares is checked near its end; only a file that does
// not reach it is decoded whole, to tell what decodes.
void CheckDecodableLength(CInputFile &file, std::unique_ptr<CAudioReader> pReader, CAudioFileInfo &info)
{
    const CInputFormat format = pReader->Format();
    if (!format.bDeclaredLength || format.nFrames <= 0 || !pReader->SeekTo(0)) {
        return;
    }
    const int64_t nProbe = std::max<int64_t>(0, format.nFrames - format.nRate / 10);
    if (pReader->SeekTo(nProbe) && !EndsEarly(format, nProbe + CountFrames(*pReader))) {
        return;
    }
    std::string ignored;
    pReader = OpenAudioReader(file, &ignored);
    const int64_t nDecoded = pReader ? CountFrames(*pReader) : 0;
    if (EndsEarly(format, nDecoded)) {
        info.llFrames = nDecoded;
        info.llDurationMs = nDecoded * 1000 / format.nRate;
        info.warnings.push_back(InputEndText(format, nDecoded));
    }
}

} // namespace

// Every read goes through the one read-only opening of the file (a FIFO is read once, into a copy).
bool ReadAudioFileInfo(const std::string &path, CAudioFileInfo &info, std::string &error)
{
    info = CAudioFileInfo();
    CInputFile input;
    if (!input.Open(path)) {
        error = input.Error();
        return false;
    }
    std::string readerError;
    std::unique_ptr<CAudioReader> pReader = OpenAudioReader(input, &readerError);
    std::string sndfileError;
    const bool bDescribed = (pReader && ReadWithMpegReader(*pReader, info)) ||
                            ReadWithSndfile(input, info, sndfileError) || ReadWithTagLib(input, path, info);
    if (!bDescribed) {
        error = "cannot read it as audio: " + sndfileError;
        return false;
    }
    if (!ReadInputTags(input, path, info.tags)) {
        for (const auto &[key, value] : pReader ? pReader->Tags() : std::vector<std::pair<std::string, std::string>>{}) {
            info.tags.Set(key, value);
        }
    }
    if (pReader) {
        CheckDecodableLength(input, std::move(pReader), info);
    }
    return true;
}
