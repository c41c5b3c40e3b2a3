// Test helpers for metadata: input files of several containers that carry every
// field and a cover, made with ffmpeg (and TagLib where ffmpeg cannot add the
// cover), and independent readback with ffprobe and TagLib.
#pragma once

#include <map>
#include <string>
#include <vector>

using CFieldMap = std::map<std::string, std::string>; // --tag key -> text

// Every field, with non-ASCII text.
const CFieldMap &FullFields();
// The fields a RIFF INFO list holds.
const std::vector<std::string> &InfoFieldKeys();

// A small PNG cover in the folder; returns its path.
std::string MakeCover(const std::string &folder);
// A 1 s 44100 Hz stereo 16-bit tone; returns its path.
std::string MakeTone(const std::string &folder, const std::string &name);
// Makes folder/name (extension .flac, .wav, .ogg, .mp3 or .m4a) from the tone,
// with FullFields() (those ffmpeg writes for WAVE) and the cover (not in WAVE).
bool MakeTaggedInput(const std::string &folder, const std::string &name);

// The fields ffprobe reads, under the --tag keys, "3/12" for track and disc.
CFieldMap FfprobeFields(const std::string &path, const std::string &folder);
// The cover ffmpeg extracts (empty when there is none).
std::string FfmpegCover(const std::string &path, const std::string &folder);
// The fields TagLib's property map holds, under the --tag keys.
CFieldMap TagLibFields(const std::string &path);

std::string ReadFileBytes(const std::string &path);
