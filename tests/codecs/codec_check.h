// What the core tests share: the cores by name, PCM with a tone of its own
// on every speaker, and independent checks of the files the cores write
// (decoders, the formats' own tools, a look at the MP4 boxes).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "codecs/common/encoder_core.h"

enum class CoreKind { Opus, Vorbis, AacM4a, AacAdts, Alac, Wav, Rf64, W64, Aiff, Caf };

struct CoreCase {
    const char *pszName;
    CoreKind eKind;
    const char *pszExtension;
};

bool IsLossless(CoreKind eKind);
bool IsOgg(CoreKind eKind);
bool IsSndfile(CoreKind eKind);

// The core with its default settings for format.
std::unique_ptr<CEncoderCore> MakeCore(CoreKind eKind, const CPcmFormat &format);

// The tone of each WAVE speaker bit (Hz): LFE low, the others apart.
double SpeakerTone(uint32_t dwSpeaker);
// nFrames of a tone per channel at -12 dBFS, each channel the tone of its speaker.
std::vector<uint8_t> SpeakerTones(const CPcmFormat &format, uint32_t nFrames);

// Writes pcm into path through the core in blocks of uneven length, then finishes it.
bool EncodeFile(CEncoderCore &core, const std::string &path, const std::vector<uint8_t> &pcm);

// Decoded audio: samples as 32-bit integers (left-justified), interleaved.
struct Decoded {
    uint32_t nRate = 0;
    uint32_t nChannels = 0;
    uint32_t dwChannelMask = 0; // the speakers in the decoder's output order
    std::vector<int32_t> samples;
    size_t Frames() const { return nChannels > 0 ? samples.size() / nChannels : 0; }
};
// The file decoded by ffmpeg into WAVE (scratch), read with the mask ffmpeg wrote.
Decoded DecodeWithFfmpeg(const std::string &path, const std::string &scratch);
// Any file libsndfile reads, with the format's mask when it stores one.
Decoded ReadWithSndfile(const std::string &path);
// The input PCM as Decoded (mask: the format's).
Decoded FromPcm(const CPcmFormat &format, const std::vector<uint8_t> &pcm);

// The frequency among candidates that is strongest in channel c, and by how many dB over the next.
double DominantTone(const Decoded &decoded, uint32_t c, const std::vector<double> &candidates, double *pdMarginDb);

// Frames that opusdec (at nRate) or oggdec decode from the file; -1 when decoding fails.
long OggDecodedFrames(const std::string &path, CoreKind eKind, uint32_t nRate, uint32_t nChannels);

// ffprobe's stream fields (codec_name, sample_rate, channels, channel_layout, nb_frames, ...).
std::string ProbeStream(const std::string &path, const std::string &field);
// The format's own checker accepts the file without a warning; *pReport gets what it said.
bool CheckerAccepts(const std::string &path, CoreKind eKind, std::string *pReport);

// An .m4a file's edit list: its duration in samples and where the media starts.
struct EditList {
    bool bFound = false;
    uint64_t nDurationSamples = 0;
    int64_t nMediaTime = 0;
};
EditList ReadEditList(const std::string &path, uint32_t nRate);
// A freeform item of an .m4a file, read with TagLib ("----:com.apple.iTunes:iTunSMPB").
std::string Mp4Item(const std::string &path, const std::string &key);
