// Checks of the bundled components' output with independent tools: decoding,
// signal-to-noise ratio against a reference, stream checkers and tag readers.
#pragma once

#include <qrt/wintypes.h>

#include <string>
#include <vector>

#include "tests/support/test_source.h"

enum class Container { Vorbis, Opus, Mp4, Adts };

// Decoded audio: interleaved samples in [-1, 1).
struct Decoded {
    int nRate = 0;
    int nChannels = 0;
    std::vector<double> samples;
    size_t Frames() const { return nChannels > 0 ? samples.size() / static_cast<size_t>(nChannels) : 0; }
};

// Two tones at -9 dBFS each, in interleaved stereo PCM of the given width.
std::vector<BYTE> MakeTones(UINT nFrames, UINT nRate, UINT nBits);

// Any file libsndfile reads, as doubles.
Decoded ReadAudioFile(const std::string &path);
// The file decoded by ffmpeg (Vorbis, AAC) or opusdec at 44100 Hz (Opus) into scratchWav.
Decoded DecodeWithTool(const std::string &path, Container container, const std::string &scratchWav);

// SNR in dB of decoded against reference, decoded shifted by nOffset frames.
double SignalToNoise(const Decoded &reference, const Decoded &decoded, size_t nOffset);

// The container's checker (ogginfo, opusinfo, ffprobe) reports neither errors nor warnings.
bool CheckerIsClean(const std::string &path, Container container, std::string *pReport);

// The value of a tag that ffprobe shows for the file (format or stream tags), or empty.
std::string ProbeTag(const std::string &path, const std::string &key);
// The file identifier as the file stores it: in an .m4a file the freeform item
// (mean "com.quarnel", name "QUARNEL_FILE_ID") that TagLib reads; in the other
// containers the tag that ffprobe shows. Empty when there is none.
std::string StoredFileId(const std::string &path, Container container);
// ffprobe's duration of the file's audio stream in seconds.
double ProbeDuration(const std::string &path);
