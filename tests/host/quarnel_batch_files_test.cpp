// Which files a batch converts, skips or fails; how it names them in its
// messages and --json lines (names are bytes, not always UTF-8); which input
// keeps an output that two inputs would write; and what is refused before any
// decoding.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <sstream>

#include "tests/support/temp_folder.h"
#include "quarnel_process.h"
#include "test_audio.h"

namespace {

namespace fs = std::filesystem;

// The stream is a temporary, closed at the end of the statement, so the whole content is in the
// file before the next step uses it. An existing file is replaced.
void WriteBytes(const std::string &path, const std::string &bytes) { std::ofstream(path, std::ios::binary) << bytes; }

std::string NoiseBytes(size_t nBytes)
{
    // The seed is fixed and the standard defines this generator's sequence, so each run tests the
    // same bytes. Random ones might now and then look like audio.
    std::mt19937 random(7);
    std::string bytes(nBytes, '\0');
    for (char &byte : bytes) {
        byte = static_cast<char>(random() & 0xFF);
    }
    return bytes;
}

// Callers pick a different nFrames for each file, so that comparing samples also shows which input
// an output came from.
CSoundData Tone(int64_t nFrames)
{
    return {44100, 2, SF_FORMAT_WAV | SF_FORMAT_PCM_16, MakeTone(44100, 2, nFrames, 16), {}};
}

// The --json lines of a run, by input; each line must be valid JSON.
std::map<std::string, nlohmann::json> JsonByInput(const std::string &out)
{
    std::map<std::string, nlohmann::json> byInput;
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);) {
        // Parsing throws on a malformed line, which fails the calling test. If an input is
        // reported twice, the later line replaces the earlier one.
        const nlohmann::json json = nlohmann::json::parse(line);
        byInput[json["input"].get<std::string>()] = json;
    }
    return byInput;
}

bool HasTemporaries(const fs::path &folder)
{
    for (const auto &entry : fs::recursive_directory_iterator(folder)) {
        // The marker may stand anywhere in the name, and subfolders are searched too, so a
        // leftover beside a nested output is found as well.
        if (entry.path().filename().string().find(".quarnel-") != std::string::npos) {
            return true;
        }
    }
    return false;
}

TEST(QuarnelBatchFiles, UndecodableFilesFailUnlessPlainlyNotAudio)
{
    struct Case {
        const char *pszInput; // below the folder; named on the command line when not in music/
        std::string bytes;    // empty with bGood: a real tone
        bool bGood;
        const char *pszResult;
        const char *pszMessage; // in the error or the skip reason
    };
    // An audio extension or a RIFF/WAVE start is enough for an unreadable file to count as failed;
    // the picture and the text files are only skipped, even when named on the command line. The
    // RIFF string needs its explicit length of 16 because it contains zero bytes, at which a plain
    // C string would end.
    const Case cases[] = {
        {"music/good.wav", "", true, "ok", ""},
        {"music/empty.wav", "", false, "failed", "music/empty.wav: is empty (0 bytes)"},
        {"music/LOUD.MP3", "", false, "failed", "music/LOUD.MP3: is empty"},
        {"music/noise.flac", NoiseBytes(3000), false, "failed", "music/noise.flac: cannot read it as audio"},
        {"music/take1", std::string("RIFF\x24\0\0\0WAVEfmt ", 16) + NoiseBytes(40), false, "failed",
         "music/take1: cannot read it as audio"},
        {"music/cover.jpg", std::string("\xFF\xD8\xFF\xE0", 4) + std::string(200, 'j'), false, "skipped",
         "not an audio file"},
        {"music/notes.txt", "liner notes\n", false, "skipped", "not an audio file"},
        {"named.txt", "liner notes\n", false, "skipped", "not an audio file"},
        {"take2.wav", NoiseBytes(500), false, "failed", "take2.wav: cannot read it as audio"},
    };
    CTempFolder dir;
    fs::create_directory(dir.Path() / "music");
    std::vector<std::string> args = {"convert", "--json", "-f", "flac", "-o", "out", "music"};
    for (const Case &c : cases) {
        if (c.bGood) {
            WriteSoundFile(dir.File(c.pszInput), Tone(1000));
        } else {
            WriteBytes(dir.File(c.pszInput), c.bytes);
        }
        // Files in music/ are found by walking the folder; only the others need an argument of
        // their own.
        if (fs::path(c.pszInput).parent_path() != "music") {
            args.push_back(c.pszInput);
        }
    }
    const CQuarnelRun run = RunQuarnel(args, dir.Path().string());
    // The run goes on past bad files, but a single failure is enough to make the exit code 1.
    EXPECT_EQ(run.nExitCode, 1) << run.err;
    const auto results = JsonByInput(run.out);
    for (const Case &c : cases) {
        ASSERT_EQ(results.count(c.pszInput), 1u) << c.pszInput << "\n" << run.out;
        const nlohmann::json &json = results.at(c.pszInput);
        EXPECT_EQ(json["result"], c.pszResult) << c.pszInput;
        // The good file has no "error" key, so value() gives an empty string, and searching that
        // for the empty message succeeds.
        const char *pszKey = json["result"] == "skipped" ? "reason" : "error";
        EXPECT_NE(json.value(pszKey, std::string()).find(c.pszMessage), std::string::npos) << json.dump();
        // The name of the walked folder is not repeated below out/: music/good.wav becomes
        // out/good.flac.
        const std::string output = "out/" + fs::path(c.pszInput).filename().replace_extension(".flac").string();
        EXPECT_EQ(fs::exists(dir.Path() / output), c.bGood) << output;
    }
    EXPECT_NE(run.err.find("failed: music/empty.wav: is empty"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("; 3 skipped, 5 failed"), std::string::npos) << run.err;
    EXPECT_FALSE(HasTemporaries(dir.Path()));
}

// Latin-1 names, as old rips have them: converted under the same bytes, shown
// with the bytes that are not UTF-8 escaped, in messages and in valid JSON.
TEST(QuarnelBatchFiles, NamesThatAreNotUtf8AreKeptAsBytesAndShownEscaped)
{
    CTempFolder dir;
    // A hex escape runs on through every following hex digit. Here the r ends it; a letter from a
    // to f in that place would change the byte.
    const std::string artist = "Bj\xF6rk";
    // 255 bytes is the usual limit for one file name on Linux, so a temporary name made by adding
    // to the output name would not fit.
    const std::string longName = std::string(250, '\xE9'); // 255 bytes with ".flac"
    fs::create_directories(dir.Path() / "music" / artist);
    const CSoundData cafe = Tone(1100);
    // The lengths 1100 and 1200 differ so that swapped outputs would be noticed.
    const CSoundData longTone = Tone(1200);
    WriteSoundFile(dir.File("music/" + artist + "/caf\xE9.wav"), cafe);
    WriteSoundFile(dir.File("music/" + artist + "/" + longName + ".wav"), longTone);
    // The empty file is there to fail: it puts an escaped name into an error message and accounts
    // for the exit code of 1.
    WriteBytes(dir.File("music/" + artist + "/d\xE9j\xE0.wav"), "");

    const CQuarnelRun run = RunQuarnel({"convert", "--json", "-f", "flac", "-o", "out", "music"}, dir.Path().string());
    EXPECT_EQ(run.nExitCode, 1) << run.err;
    EXPECT_EQ(ReadSoundFile(dir.File("out/" + artist + "/caf\xE9.flac")).samples, cafe.samples);
    EXPECT_EQ(ReadSoundFile(dir.File("out/" + artist + "/" + longName + ".flac")).samples, longTone.samples);
    const auto results = JsonByInput(run.out);
    // The doubled backslash stands for a real one: the parsed name holds the four characters \xF6,
    // not the byte itself.
    ASSERT_EQ(results.count("music/Bj\\xF6rk/caf\\xE9.wav"), 1u) << run.out;
    const nlohmann::json &converted = results.at("music/Bj\\xF6rk/caf\\xE9.wav");
    EXPECT_EQ(converted["result"], "ok") << converted.dump();
    EXPECT_EQ(converted["output"], "out/Bj\\xF6rk/caf\\xE9.flac");
    EXPECT_NE(run.err.find("failed: music/Bj\\xF6rk/d\\xE9j\\xE0.wav: is empty"), std::string::npos) << run.err;

    // Without -o the last argument is the output file, so this checks that a name given directly
    // is also used byte for byte.
    const CQuarnelRun single =
        RunQuarnel({"convert", "-q", "music/" + artist + "/caf\xE9.wav", "\xE9t\xE9.wav"}, dir.Path().string());
    EXPECT_EQ(single.nExitCode, 0) << single.err;
    EXPECT_EQ(ReadSoundFile(dir.File("\xE9t\xE9.wav")).samples, cafe.samples);
    // Newline and ESC are valid UTF-8, yet they must be escaped too: printed raw, ESC [2J would
    // clear the user's screen. The file exists beforehand so that the refusal has to quote its
    // name.
    const std::string controlName = "a\nb\x1B[2J.wav";
    WriteBytes(dir.File(controlName), "old");
    const CQuarnelRun control =
        RunQuarnel({"convert", "music/" + artist + "/caf\xE9.wav", controlName}, dir.Path().string());
    EXPECT_EQ(control.nExitCode, 1);
    EXPECT_NE(control.err.find("quarnel: a\\x0Ab\\x1B[2J.wav: already exists"), std::string::npos) << control.err;
    EXPECT_EQ(control.err.find('\x1B'), std::string::npos) << control.err;
    EXPECT_FALSE(HasTemporaries(dir.Path()));
}

// Inputs that would write the same output: the first whose conversion
// succeeds keeps it; a later one fails naming itself and the one that kept it;
// an earlier one that failed leaves the name to the next.
TEST(QuarnelBatchFiles, TheFirstInputThatSucceedsKeepsASharedOutputName)
{
    struct Case {
        const char *pszInput;
        int64_t nFrames; // 0: a file that cannot be read
        const char *pszResult;
        const char *pszError;
        int nChannels = 2; // 9: a file flac output refuses
    };
    // The rows for one output stand in the order in which the inputs claim it. For out/three.flac
    // the .aiff fails, so the .flac takes the name, and the .wav then fails with a message naming
    // the .flac. Each readable file has its own length, so the samples show whose audio was kept.
    const Case cases[] = {
        {"one.flac", 1000, "ok", ""},
        {"one.wav", 1100, "failed", "m8/one.wav: not converted: out/one.flac is already the output of m8/one.flac"},
        {"two.flac", 0, "failed", "m8/two.flac: cannot read it as audio"},
        {"two.wav", 1200, "ok", ""},
        {"three.aiff", 0, "failed", "m8/three.aiff: cannot read it as audio"},
        {"three.flac", 1300, "ok", ""},
        {"three.wav", 1400, "failed",
         "m8/three.wav: not converted: out/three.flac is already the output of "
         "m8/three.flac"},
        {"four.aiff", 1500, "failed", "m8/four.aiff: has 9 channels", 9},
        {"four.wav", 1600, "ok", ""},
    };
    CTempFolder dir;
    fs::create_directory(dir.Path() / "m8");
    std::map<std::string, std::vector<int32_t>> kept; // output -> samples
    // Every readable file holds WAVE data whatever its name: only the names meet.
    for (const Case &c : cases) {
        const std::string input = dir.File(std::string("m8/") + c.pszInput);
        if (c.nFrames == 0) {
            // A row with 0 frames gets noise, which fails while being read, unlike the
            // nine-channel row, which is readable but refused for flac.
            WriteBytes(input, NoiseBytes(700));
            continue;
        }
        const CSoundData tone = {
            44100, c.nChannels, SF_FORMAT_WAV | SF_FORMAT_PCM_16, MakeTone(44100, c.nChannels, c.nFrames, 16), {}};
        WriteSoundFile(input, tone);
        if (std::string(c.pszResult) == "ok") {
            kept[fs::path(c.pszInput).replace_extension(".flac").string()] = tone.samples;
        }
    }
    // Eight jobs let a later input finish before an earlier one, so the expected results hold only
    // if input order, not speed, decides who keeps a name.
    const CQuarnelRun run =
        RunQuarnel({"convert", "--json", "-j", "8", "-f", "flac", "-o", "out", "m8"}, dir.Path().string());
    EXPECT_EQ(run.nExitCode, 1) << run.err;
    const auto results = JsonByInput(run.out);
    for (const Case &c : cases) {
        const std::string input = std::string("m8/") + c.pszInput;
        ASSERT_EQ(results.count(input), 1u) << input;
        EXPECT_EQ(results.at(input)["result"], c.pszResult) << input;
        // The rows that succeed expect an empty text, which is found in any string, so only the
        // failing rows check a message here.
        EXPECT_NE(results.at(input).value("error", std::string()).find(c.pszError), std::string::npos)
            << results.at(input).dump();
    }
    for (const auto &[output, samples] : kept) {
        EXPECT_EQ(ReadSoundFile(dir.File("out/" + output)).samples, samples) << output;
    }
    EXPECT_NE(run.err.find("failed: m8/one.wav: not converted"), std::string::npos) << run.err;
}

// The lowest byte goes first: 96000 is 0x00017700 and becomes 00 77 01 00. nBytes may be at most
// 4, as a shift by 32 bits or more is undefined for this type.
void AppendLittleEndian(std::string &bytes, uint32_t value, int nBytes)
{
    for (int i = 0; i < nBytes; ++i) {
        bytes += static_cast<char>((value >> (8 * i)) & 0xFF);
    }
}

// A WAVE file whose audio is a hole in the file: 3 GiB of mono 16-bit
// silence at 48000 Hz (9 hours) that takes no room on the disk.
void WriteSparseWave(const std::string &path)
{
    // The size must leave room for the 36 added below within 32 bits, or the RIFF size would wrap
    // round.
    constexpr uint32_t cbData = 0xC0000000u;
    std::string header = "RIFF";
    // The RIFF size leaves out its own first 8 bytes: the 44-byte header adds 44 - 8 = 36 to the
    // audio.
    AppendLittleEndian(header, 36 + cbData, 4);
    header += "WAVEfmt ";
    AppendLittleEndian(header, 16, 4);
    AppendLittleEndian(header, 1, 2); // PCM
    AppendLittleEndian(header, 1, 2); // mono
    AppendLittleEndian(header, 48000, 4);
    // Bytes per second are 48000 × 1 channel × 2 bytes; the next two fields are the bytes per
    // frame and the bits per sample.
    AppendLittleEndian(header, 96000, 4);
    AppendLittleEndian(header, 2, 2);
    AppendLittleEndian(header, 16, 2);
    header += "data";
    AppendLittleEndian(header, cbData, 4);
    WriteBytes(path, header);
    // The file must already exist to be resized. The added range reads as zeros, which is silence
    // in 16-bit PCM, and a file system with sparse files stores no blocks for it.
    fs::resize_file(path, header.size() + cbData);
}

TEST(QuarnelBatchFiles, WaveOutputOverFourGiBIsPlannedToFail)
{
    struct Case {
        std::vector<std::string> options;
        const char *pszOutput;
        bool bFits;
    };
    // The size scales with the options: 24 bits make 3 × 24/16 = 4.5 GiB, and two channels make 6
    // GiB. Halving the rate as well brings that back to 3 GiB, and flac output is not bound by the
    // WAVE limit.
    const Case cases[] = {
        {{}, "same.wav", true},             // 3 GiB
        {{"-b", "24"}, "wide.wav", false},  // 4.5 GiB
        {{"-c", "2"}, "stereo.wav", false}, // 6 GiB
        {{"-c", "2", "-r", "24000"}, "half.wav", true},
        {{"-c", "2"}, "stereo.flac", true},
    };
    CTempFolder dir;
    WriteSparseWave(dir.File("hours.wav"));
    for (const Case &c : cases) {
        // A dry run only plans, so none of the nine hours is converted.
        std::vector<std::string> args = {"convert", "--dry-run"};
        // By default the wide outputs would be planned as RF64 and nothing would fail, so the wav
        // cases must turn that off.
        if (std::string(c.pszOutput).ends_with(".wav")) {
            args.insert(args.end(), {"--rf64", "never"});
        }
        args.insert(args.end(), c.options.begin(), c.options.end());
        args.insert(args.end(), {"hours.wav", c.pszOutput});
        const CQuarnelRun run = RunQuarnel(args, dir.Path().string());
        EXPECT_EQ(run.nExitCode, c.bFits ? 0 : 1) << c.pszOutput << ": " << run.err;
        // The message must appear exactly when the output does not fit, so a failure for some
        // other reason does not pass as this one.
        EXPECT_EQ(run.err.find("a WAVE file holds at most 4 GiB") == std::string::npos, c.bFits)
            << c.pszOutput << ": " << run.err;
    }
}

// Under --rf64 auto (the default) a wav output that would pass 4 GiB is planned as RF64.
TEST(QuarnelBatchFiles, WaveOutputOverFourGiBIsPlannedAsRf64)
{
    CTempFolder dir;
    WriteSparseWave(dir.File("hours.wav"));
    const CQuarnelRun wide =
        RunQuarnel({"convert", "--dry-run", "-b", "24", "hours.wav", "wide.wav"}, dir.Path().string());
    EXPECT_EQ(wide.nExitCode, 0) << wide.err;
    // Both streams are searched together, so the check does not depend on which of them carries
    // the plan.
    EXPECT_NE((wide.out + wide.err).find("wide.wav  rf64, "), std::string::npos) << wide.out << wide.err;
    // The 3 GiB output stays plain wav, which shows that the size and not the default option alone
    // brings in RF64.
    const CQuarnelRun same = RunQuarnel({"convert", "--dry-run", "hours.wav", "same.wav"}, dir.Path().string());
    EXPECT_NE((same.out + same.err).find("same.wav  wav, "), std::string::npos) << same.out << same.err;
}

TEST(QuarnelBatchFiles, WaveOutputOverFourGiBIsRefusedBeforeDecoding)
{
    CTempFolder dir;
    WriteSparseWave(dir.File("hours.wav"));
    // Unlike the planning tests, this is a real conversion, so the refusal has to come from the
    // run itself.
    const CQuarnelRun run =
        RunQuarnel({"convert", "--json", "--rf64", "never", "-c", "2", "hours.wav", "stereo.wav"}, dir.Path().string());
    EXPECT_EQ(run.nExitCode, 1) << run.err;
    // The single input yields a single JSON object; parsing the whole output would throw if
    // anything followed it.
    const nlohmann::json json = nlohmann::json::parse(run.out);
    const std::string error = json["error"].get<std::string>();
    EXPECT_NE(error.find("stereo.wav: the WAVE output would be 6.00 GiB"), std::string::npos) << error;
    EXPECT_NE(error.find("a WAVE file holds at most 4 GiB: convert to FLAC (-f flac) or split the input"),
              std::string::npos)
        << error;
    // Zero frames show that the refusal came before any audio was converted, and the checks after
    // it that neither an output nor a temporary was left behind.
    EXPECT_EQ(json["frames"], 0);
    EXPECT_FALSE(fs::exists(dir.File("stereo.wav")));
    EXPECT_FALSE(HasTemporaries(dir.Path()));
}

} // namespace
