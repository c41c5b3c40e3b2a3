// Inputs with no audio and with a single frame, to every output format: an
// empty input gives a valid empty file where the format can hold one and a
// clear failure where it cannot (MP3, M4A, ADTS); an input that yields no
// audio fails; one bad file stops nothing else in a batch and no temporary is
// left. The outputs are checked with ffprobe, ffmpeg, flac -t, opusinfo,
// oggdec and opusdec.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "tests/support/case_name.h"
#include "tests/support/temp_folder.h"
#include "metadata_files.h"
#include "quarnel_process.h"
#include "test_audio.h"

namespace {

namespace fs = std::filesystem;

struct FormatCase {
    const char *pszName; // -f
    const char *pszExtension;
    const char *pszCodec; // as ffprobe names it
    bool bHoldsEmpty;     // the format can hold a stream without a frame
    bool bExactLength;    // a decoder gives back exactly the frames converted (AAC: whole frames at best)
};

const FormatCase kFormats[] = {
    {"wav", ".wav", "pcm_s16le", true, true}, {"flac", ".flac", "flac", true, true},
    {"mp3", ".mp3", "mp3", false, true},      {"mp3cbr", ".mp3", "mp3", false, true},
    {"ogg", ".ogg", "vorbis", true, true},    {"opus", ".opus", "opus", true, true},
    {"m4a", ".m4a", "aac", false, false},     {"aac", ".aac", "aac", false, false},
};

std::string Quoted(const fs::path &path) { return ShellQuote(path.string()); }

// A FLAC file whose VORBIS_COMMENT block, the last metadata block, has its
// last-block flag cleared: a reader takes the first audio frame for one more
// metadata block and finds no audio.
void WriteFlacWithCommentNotLast(const std::string &path)
{
    CSoundData data{44100, 2, SF_FORMAT_FLAC | SF_FORMAT_PCM_16, MakeTone(44100, 2, 4410, 16), {{SF_STR_TITLE, "t"}}};
    WriteSoundFile(path, data);
    std::string bytes = ReadFileBytes(path);
    size_t pos = 4;
    while (pos + 4 <= bytes.size() && (static_cast<unsigned char>(bytes[pos]) & 0x80) == 0) {
        pos += 4 + ((static_cast<size_t>(static_cast<unsigned char>(bytes[pos + 1])) << 16) |
                    (static_cast<size_t>(static_cast<unsigned char>(bytes[pos + 2])) << 8) |
                    static_cast<unsigned char>(bytes[pos + 3]));
    }
    ASSERT_LT(pos, bytes.size());
    ASSERT_EQ(bytes[pos], static_cast<char>(0x84)) << "the last metadata block is not VORBIS_COMMENT";
    bytes[pos] = 0x04;
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

std::map<std::string, nlohmann::json> JsonByInput(const std::string &out)
{
    std::map<std::string, nlohmann::json> byInput;
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);) {
        const nlohmann::json json = nlohmann::json::parse(line);
        byInput[json["input"].get<std::string>()] = json;
    }
    return byInput;
}

// The frames of an input of nInputFrames at the output's rate (Opus resamples to 48000 Hz).
long OutputFrames(long nInputFrames, const nlohmann::json &json)
{
    const long nIn = json["input_rate"].get<long>();
    const long nOut = json["output_rate"].get<long>();
    return (nInputFrames * nOut + nIn - 1) / nIn;
}

bool HasTemporaries(const fs::path &folder)
{
    for (const auto &entry : fs::recursive_directory_iterator(folder)) {
        if (entry.path().filename().string().find(".quarnel-") != std::string::npos) {
            return true;
        }
    }
    return false;
}

std::string ProbedCodec(const fs::path &path, const std::string &folder)
{
    const CQuarnelRun probe = RunShell(
        "ffprobe -v error -select_streams a:0 -show_entries stream=codec_name -of csv=p=0 " + Quoted(path), folder);
    return probe.out.substr(0, probe.out.find('\n'));
}

// The stereo frames an exact decoder gives back: oggdec, opusdec at 44100 Hz,
// and ffmpeg for the others (for MP3 it trims what the LAME tag records); -1
// when decoding fails.
long DecodedFrames(const fs::path &path, const FormatCase &format, const std::string &folder)
{
    const std::string name = format.pszName;
    const std::string command = name == "ogg"    ? "oggdec -Q -R -o - " + Quoted(path)
                                : name == "opus" ? "opusdec --quiet --rate 44100 " + Quoted(path) + " -"
                                                 : "ffmpeg -v error -i " + Quoted(path) + " -f s16le -";
    const CQuarnelRun run = RunShell(command, folder);
    return run.nExitCode == 0 ? static_cast<long>(run.out.size() / 4) : -1;
}

// The format's own checker has nothing to say about the file.
void ExpectCheckerContent(const fs::path &path, const FormatCase &format, const std::string &folder)
{
    const std::string name = format.pszName;
    if (name == "flac") {
        EXPECT_EQ(RunShell("flac -t -s " + Quoted(path), folder).nExitCode, 0) << path;
    } else if (name == "opus") {
        const CQuarnelRun info = RunShell("opusinfo " + Quoted(path) + " 2>&1", folder);
        EXPECT_EQ(info.nExitCode, 0) << info.out;
        EXPECT_EQ(info.out.find("WARNING"), std::string::npos) << info.out;
    }
}

class QuarnelEmptyInput : public testing::TestWithParam<FormatCase> {};

// The folder holds two good files, empty FLAC, Ogg Vorbis and Opus files (made
// by ffmpeg, oggenc and opusenc from no samples), and a FLAC that yields no audio.
TEST_P(QuarnelEmptyInput, BatchConvertsTheGoodFilesAndTheEmptyOnesWhereTheFormatCanHoldThem)
{
    const FormatCase &format = GetParam();
    CTempFolder dir;
    const std::string folder = dir.Path().string();
    fs::create_directory(dir.Path() / "in");
    const std::map<std::string, int64_t> goodFrames = {{"good.wav", 44100}, {"good2.flac", 12345}};
    for (const auto &[name, nFrames] : goodFrames) {
        const int nFormat = (name.ends_with(".wav") ? SF_FORMAT_WAV : SF_FORMAT_FLAC) | SF_FORMAT_PCM_16;
        WriteSoundFile(dir.File("in/" + name), {44100, 2, nFormat, MakeTone(44100, 2, nFrames, 16), {}});
    }
    WriteFlacWithCommentNotLast(dir.File("in/comment-not-last.flac"));
    const std::string makeEmpty =
        "cd " + ShellQuote(folder) +
        " && ffmpeg -v error -f s16le -ar 44100 -ac 2 -i /dev/null -c:a flac "
        "in/eeeeeeee.flac && ffmpeg -v error -f s16le -ar 44100 -ac 2 -i /dev/null empty.wav && "
        "oggenc -Q -o in/empty-vorbis.ogg empty.wav && opusenc --quiet empty.wav in/empty-opus.opus";
    ASSERT_EQ(RunShell(makeEmpty, folder).nExitCode, 0);

    const CQuarnelRun run = RunQuarnel({"convert", "--json", "-f", format.pszName, "-o", "out", "in"}, folder);
    EXPECT_EQ(run.nExitCode, 1) << run.err;
    EXPECT_FALSE(HasTemporaries(dir.Path()));
    const auto results = JsonByInput(run.out);
    ASSERT_EQ(results.size(), 6u) << run.out << run.err;
    const auto outputOf = [&](const std::string &name) {
        return dir.Path() / "out" / fs::path(name).replace_extension(format.pszExtension);
    };
    for (const auto &[name, nFrames] : goodFrames) {
        const nlohmann::json &json = results.at("in/" + name);
        EXPECT_EQ(json["result"], "ok") << json;
        EXPECT_EQ(json["frames"], OutputFrames(nFrames, json)) << json;
        EXPECT_EQ(ProbedCodec(outputOf(name), folder), format.pszCodec) << name;
    }
    for (const char *pszEmpty : {"eeeeeeee.flac", "empty-vorbis.ogg", "empty-opus.opus"}) {
        const nlohmann::json &json = results.at(std::string("in/") + pszEmpty);
        const fs::path output = outputOf(pszEmpty);
        if (!format.bHoldsEmpty) {
            EXPECT_EQ(json["result"], "failed") << json;
            EXPECT_NE(json["error"].get<std::string>().find("holds no audio"), std::string::npos) << json;
            EXPECT_FALSE(fs::exists(output)) << output;
            continue;
        }
        EXPECT_EQ(json["result"], "ok") << json;
        EXPECT_EQ(json["frames"], 0) << json;
        EXPECT_EQ(ProbedCodec(output, folder), format.pszCodec) << output;
        EXPECT_EQ(DecodedFrames(output, format, folder), 0) << output;
        ExpectCheckerContent(output, format, folder);
    }
    const nlohmann::json &noAudio = results.at("in/comment-not-last.flac");
    EXPECT_EQ(noAudio["result"], "failed") << noAudio;
    EXPECT_NE(noAudio["error"].get<std::string>().find("no audio could be decoded"), std::string::npos) << noAudio;
    EXPECT_FALSE(fs::exists(outputOf("comment-not-last.flac")));
}

TEST_P(QuarnelEmptyInput, OneFrameIsConverted)
{
    const FormatCase &format = GetParam();
    CTempFolder dir;
    const std::string folder = dir.Path().string();
    WriteSoundFile(dir.File("in.wav"), {44100, 2, SF_FORMAT_WAV | SF_FORMAT_PCM_16, MakeTone(44100, 2, 1, 16), {}});
    const std::string output = std::string("one") + format.pszExtension;
    const CQuarnelRun run = RunQuarnel({"convert", "--json", "-f", format.pszName, "in.wav", output}, folder);
    ASSERT_EQ(run.nExitCode, 0) << run.err;
    const nlohmann::json json = nlohmann::json::parse(run.out);
    EXPECT_EQ(json["frames"], OutputFrames(1, json)) << json;
    EXPECT_EQ(ProbedCodec(dir.Path() / output, folder), format.pszCodec);
    if (format.bExactLength) {
        EXPECT_EQ(DecodedFrames(dir.Path() / output, format, folder), 1);
    }
    ExpectCheckerContent(dir.Path() / output, format, folder);
}

INSTANTIATE_TEST_SUITE_P(Formats, QuarnelEmptyInput, testing::ValuesIn(kFormats), CaseName());

} // namespace
