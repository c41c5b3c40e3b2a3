/*
 * Builds tagged audio files with sox, ffmpeg and TagLib, and reads their tags and covers back
 * through ffprobe, ffmpeg and TagLib. FullFields supplies the text to write, and its keys are the
 * common vocabulary: the maker translates them to ffmpeg's names, and both readers translate what
 * they find back, so the resulting maps can be compared directly. The tone, the cover and the
 * extracted cover have fixed names inside the caller's folder, so a later call with the same
 * folder overwrites them.
 */
#include "metadata_files.h"

#include <nlohmann/json.hpp>
#include <taglib/fileref.h>
#include <taglib/flacpicture.h>
#include <taglib/tpropertymap.h>
#include <taglib/vorbisfile.h>
#include <taglib/xiphcomment.h>

#include <algorithm>
#include <fstream>
#include <sstream>

#include "quarnel_process.h"

namespace {

// ffmpeg's metadata names of the --tag keys.
const std::map<std::string, std::string> &FfmpegNames()
{
    // Only albumartist differs from its key. MakeTaggedInput looks names up with at(), which
    // throws on an unknown key, so a field added to FullFields needs an entry here too.
    static const std::map<std::string, std::string> names = {
        {"title", "title"}, {"artist", "artist"},     {"album", "album"},     {"albumartist", "album_artist"},
        {"genre", "genre"}, {"date", "date"},         {"comment", "comment"}, {"track", "track"},
        {"disc", "disc"},   {"composer", "composer"},
    };
    return names;
}

std::string Lower(std::string text)
{
    // The lambda takes unsigned char because tolower is undefined for negative values, which a
    // plain char holding a UTF-8 byte can be.
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// "3" with a total of "12" as "3/12".
void JoinTotal(CFieldMap &fields, const std::string &key, const std::string &total)
{
    const auto number = fields.find(key);
    const auto count = fields.find(total);
    // A number that already has a slash keeps its own total. With "3" and "12" the text becomes
    // "3/12"; with "3/12" and "12" it stays "3/12".
    if (number != fields.end() && count != fields.end() && number->second.find('/') == std::string::npos) {
        number->second += "/" + count->second;
    }
    // The total's own entry goes away even when there was no number to join it to. Erasing comes
    // last because the append above still reads through this iterator.
    if (count != fields.end()) {
        fields.erase(count);
    }
}

void AddPictureWithTagLib(const std::string &path, const std::string &coverPath)
{
    TagLib::Ogg::Vorbis::File file(path.c_str());
    const std::string bytes = ReadFileBytes(coverPath);
    // Allocated with new and never deleted here, because addPicture hands the picture to the
    // comment, which frees it.
    auto *pPicture = new TagLib::FLAC::Picture();
    pPicture->setType(TagLib::FLAC::Picture::FrontCover);
    pPicture->setMimeType("image/png");
    pPicture->setData(TagLib::ByteVector(bytes.data(), static_cast<unsigned int>(bytes.size())));
    file.tag()->addPicture(pPicture);
    file.save();
}

} // namespace

const CFieldMap &FullFields()
{
    // The texts are UTF-8 bytes written as hex escapes. An escape swallows every hex digit that
    // follows it, so a letter from a to f directly after one would need the literal to be split.
    static const CFieldMap fields = {
        {"title", "T\xC3\xAFtle \xE2\x98\x83 \xE6\x9D\xB1\xE4\xBA\xAC"},
        {"artist", "\xC3\x84rtist"},
        {"album", "Alb\xC3\xBCm"},
        {"albumartist", "\xC3\x85lbum Artist"},
        {"genre", "Jazz"},
        {"date", "2024-05-01"},
        {"comment", "C\xC3\xB6mment"},
        {"track", "3/12"},
        {"disc", "1/2"},
        {"composer", "C\xC3\xB6mposer"},
    };
    return fields;
}

const std::vector<std::string> &InfoFieldKeys()
{
    static const std::vector<std::string> keys = {"title", "artist", "album", "genre", "date", "comment", "track"};
    return keys;
}

std::string ReadFileBytes(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream bytes;
    // A file that cannot be opened yields an empty string and no error, which FfmpegCover relies
    // on to report a missing cover.
    bytes << in.rdbuf();
    return bytes.str();
}

std::string MakeCover(const std::string &folder)
{
    const std::string path = folder + "/cover.png";
    RunShell("ffmpeg -v error -y -f lavfi -i color=c=0x3366cc:s=32x32 -frames:v 1 " + ShellQuote(path), folder);
    return path;
}

std::string MakeTone(const std::string &folder, const std::string &name)
{
    const std::string path = folder + "/" + name;
    RunShell("sox -q -n -r 44100 -c 2 -b 16 " + ShellQuote(path) + " synth 1 sine 440 sine 660 gain -6", folder);
    return path;
}

bool MakeTaggedInput(const std::string &folder, const std::string &name)
{
    const std::string tone = MakeTone(folder, ".tone.wav");
    const std::string cover = MakeCover(folder);
    // The name must contain a dot: without one rfind returns npos and substr throws. The extension
    // includes the dot and is compared case-sensitively.
    const std::string extension = name.substr(name.rfind('.'));
    const bool bWave = extension == ".wav";
    const bool bOgg = extension == ".ogg";
    std::string command = "ffmpeg -v error -y -i " + ShellQuote(tone);
    // Input 0 is the tone and input 1 the cover. WAVE gets audio only, and so does Ogg at this
    // stage, as its picture is added once ffmpeg has written the file. The other containers take
    // the PNG as a copied stream marked as attached picture.
    command += bWave || bOgg ? " -map 0:a"
                             : " -i " + ShellQuote(cover) + " -map 0:a -map 1:v -c:v copy -disposition:v attached_pic";
    // FLAC and WAVE get no codec argument, so ffmpeg picks its default for the extension.
    command += extension == ".mp3" ? " -c:a libmp3lame -id3v2_version 4" : extension == ".m4a" ? " -c:a aac" : "";
    command += bOgg ? " -c:a libvorbis" : "";
    for (const auto &[key, value] : FullFields()) {
        command += " -metadata " + ShellQuote(FfmpegNames().at(key) + "=" + value);
    }
    const CQuarnelRun run = RunShell(command + " " + ShellQuote(folder + "/" + name), folder);
    // TagLib edits the finished file in place, so this has to follow a successful ffmpeg run.
    if (bOgg && run.nExitCode == 0) {
        AddPictureWithTagLib(folder + "/" + name, cover);
    }
    return run.nExitCode == 0;
}

CFieldMap FfprobeFields(const std::string &path, const std::string &folder)
{
    const CQuarnelRun run =
        RunShell("ffprobe -v error -of json -show_format -show_streams " + ShellQuote(path), folder);
    const nlohmann::json probe = nlohmann::json::parse(run.out, nullptr, false);
    CFieldMap raw;
    // Keys are lowercased because Vorbis comments often come in capitals, and a later call
    // overwrites what an earlier one stored. The container's tags are collected first, so an audio
    // stream's tag wins over a container tag of the same name.
    auto collect = [&raw](const nlohmann::json &tags) {
        for (const auto &[key, value] : tags.items()) {
            raw[Lower(key)] = value.get<std::string>();
        }
    };
    if (probe.contains("format") && probe["format"].contains("tags")) {
        collect(probe["format"]["tags"]);
    }
    for (const auto &stream : probe.value("streams", nlohmann::json::array())) {
        // An attached cover shows up as a video stream, and its tags, such as a title of the
        // picture, must not replace those of the audio.
        if (stream.value("codec_type", "") == "audio" && stream.contains("tags")) {
            collect(stream["tags"]);
        }
    }
    // The totals must be joined before the loop below, which copies only the keys of FfmpegNames
    // and would drop them.
    JoinTotal(raw, "track", "tracktotal");
    JoinTotal(raw, "disc", "disctotal");
    CFieldMap fields;
    for (const auto &[key, name] : FfmpegNames()) {
        // Both spellings are tried and the later one wins, so albumartist takes precedence over
        // album_artist when a file has both.
        for (const std::string &candidate : {name, key}) {
            if (raw.contains(candidate)) {
                fields[key] = raw[candidate];
            }
        }
    }
    return fields;
}

std::string FfmpegCover(const std::string &path, const std::string &folder)
{
    const std::string out = folder + "/.cover-out.png";
    // The old output is removed first, so that a failed extraction reads as empty and not as the
    // cover of an earlier call. Copying the stream keeps the picture's bytes as stored, without
    // encoding them again.
    RunShell("rm -f " + ShellQuote(out) + "; ffmpeg -v error -y -i " + ShellQuote(path) +
                 " -map 0:v -c copy -f image2 " + ShellQuote(out),
             folder);
    return ReadFileBytes(out);
}

CFieldMap TagLibFields(const std::string &path)
{
    static const std::map<std::string, std::string> names = {
        {"title", "TITLE"},     {"artist", "ARTIST"},     {"album", "ALBUM"},     {"albumartist", "ALBUMARTIST"},
        {"genre", "GENRE"},     {"date", "DATE"},         {"comment", "COMMENT"}, {"track", "TRACKNUMBER"},
        {"disc", "DISCNUMBER"}, {"composer", "COMPOSER"},
    };
    // The false skips reading the audio properties, as only the tags are needed.
    TagLib::FileRef file(path.c_str(), false);
    CFieldMap fields;
    if (file.isNull()) {
        return fields;
    }
    const TagLib::PropertyMap map = file.file()->properties();
    for (const auto &[key, name] : names) {
        if (map.contains(name) && !map[name].isEmpty()) {
            // Only the first value of a multi-valued property is kept, as UTF-8.
            fields[key] = map[name].front().to8Bit(true);
        }
    }
    // Formats that keep the total in a property of its own get it appended here, so "3" and "12"
    // read as "3/12". A total without a number is ignored.
    for (const auto &[key, total] : {std::pair{"track", "TRACKTOTAL"}, std::pair{"disc", "DISCTOTAL"}}) {
        if (map.contains(total) && fields.contains(key)) {
            fields[key] += "/" + map[total].front().to8Bit(true);
        }
    }
    return fields;
}
