// Damaged inputs: what quarnel converts of them, and what it says about them.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

#include "quarnel_process.h"
#include "test_audio.h"
#include "tests/support/temp_folder.h"

namespace {

namespace fs = std::filesystem;

// Runs a shell line inside the temporary folder, so that sox, ffmpeg and the other tools can use
// bare file names.
CQuarnelRun Shell(const CTempFolder &dir, const std::string &commandLine)
{
    return RunShell("cd " + ShellQuote(dir.Path().string()) + " && " + commandLine, dir.Path().string());
}

// Returns an empty vector when the file cannot be opened, as the iterators then meet at once.
std::vector<uint8_t> ReadBytes(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteBytes(const std::string &path, const std::vector<uint8_t> &bytes)
{
    // The unnamed stream is destroyed at the end of the statement, which flushes and closes the
    // file before another program reads it.
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char *>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// Overwrites four bytes in place, lowest byte first: 0xFFFFFFF0 becomes F0 FF FF FF. The vector
// does not grow, so at + 4 must not exceed its size.
void PutLe32(std::vector<uint8_t> &bytes, size_t at, uint32_t v)
{
    for (size_t i = 0; i < 4; ++i) {
        bytes[at + i] = static_cast<uint8_t>(v >> (8 * i));
    }
}

// The checksum of an Ogg page: it starts at 0, takes the highest bit first and has no final
// inversion, so zlib's CRC-32 gives other values and cannot stand in for it.
uint32_t OggCrc(const uint8_t *p, size_t n)
{
    uint32_t crc = 0;
    for (size_t i = 0; i < n; ++i) {
        crc ^= static_cast<uint32_t>(p[i]) << 24;
        for (int bit = 0; bit < 8; ++bit) {
            crc = (crc & 0x80000000u) != 0 ? (crc << 1) ^ 0x04C11DB7u : crc << 1;
        }
    }
    return crc;
}

// Breaks the comment header of an Ogg Vorbis file as some taggers do: huge vendor
// and comment-count fields, the framing bit cleared; the page checksum stays valid.
void BreakVorbisComment(std::vector<uint8_t> &ogg)
{
    const std::string capture = "OggS";
    // The first page starts at byte 0 and holds only the identification header. Starting at 4
    // skips its capture pattern and finds the second page, where the comment header begins. With
    // no second page the result equals ogg.size(), which the next check catches.
    const auto page =
        static_cast<size_t>(std::search(ogg.begin() + 4, ogg.end(), capture.begin(), capture.end()) - ogg.begin());
    ASSERT_LT(page, ogg.size());
    // An Ogg page header has 27 fixed bytes, the last of them the number of segments; that many
    // length bytes follow, and then the data.
    const size_t nSegments = ogg[page + 26];
    const size_t data = page + 27 + nSegments;
    size_t cbPacket = 0;
    size_t cbPage = 0;
    bool bPacketEnded = false;
    // A packet goes on while its length bytes are 255 and ends with the first smaller one. Lengths
    // 255, 45, 30 give a packet of 300 bytes on a page of 330: the first number locates the
    // framing bit, the second the end of the checksum range.
    for (size_t i = 0; i < nSegments; ++i) {
        cbPage += ogg[page + 27 + i];
        if (!bPacketEnded) {
            cbPacket += ogg[page + 27 + i];
            bPacketEnded = ogg[page + 27 + i] < 255;
        }
    }
    // Byte 0 of the packet is its type and bytes 1 to 6 spell "vorbis"; the offsets used below
    // hold only for such a header.
    ASSERT_EQ(std::string(ogg.begin() + static_cast<long>(data) + 1, ogg.begin() + static_cast<long>(data) + 7),
              "vorbis");
    // The true vendor length has to be read before it is overwritten: the comment count comes
    // after the vendor text, at 7 + 4 + cbVendor bytes into the packet.
    const uint32_t cbVendor = ogg[data + 7] | ogg[data + 8] << 8 | ogg[data + 9] << 16 | ogg[data + 10] << 24;
    PutLe32(ogg, data + 11 + cbVendor, 0xFFFFFFF0u);
    PutLe32(ogg, data + 7, 0xFFFFFFF0u);
    // The framing bit is the lowest bit of the packet's last byte; the mask leaves the other seven
    // as they are.
    ogg[data + cbPacket - 1] &= 0xFE;
    // The checksum covers the whole page, with its own field counted as zero, so the field is
    // cleared first and filled in afterwards. With a stale value, readers would reject the page
    // itself and never get as far as the broken comment.
    PutLe32(ogg, page + 22, 0);
    PutLe32(ogg, page + 22, OggCrc(ogg.data() + page, data + cbPage - page));
}

TEST(QuarnelDamagedInput, AnOggVorbisFileWithABrokenCommentHeaderIsDecodedByFfmpeg)
{
    CTempFolder dir;
    ASSERT_EQ(Shell(dir, "sox -n -r 44100 -c 2 -b 16 tone.wav synth 3 sine 440 vol 0.5 && "
                         "oggenc -Q -o good.ogg tone.wav")
                  .nExitCode,
              0);
    std::vector<uint8_t> ogg = ReadBytes(dir.File("good.ogg"));
    BreakVorbisComment(ogg);
    WriteBytes(dir.File("broken.ogg"), ogg);
    // Three seconds at 44100 Hz with 2 channels of 2 bytes make 529200 bytes. The exact count
    // shows that the damage is limited to the header and all the audio can still be reached.
    const CQuarnelRun reference = Shell(dir, "ffmpeg -loglevel quiet -i broken.ogg -f s16le - | wc -c");
    ASSERT_EQ(std::stoll(reference.out), 3 * 44100 * 4) << "ffmpeg decodes all of it";
    // The broken header must not stop the conversion whether tags are wanted or not. The second
    // pass writes over the first one's out.flac, hence -y.
    for (const char *options : {"", "--no-tags"}) {
        const CQuarnelRun run =
            Shell(dir, ShellQuote(QUARNEL_EXE) + " convert -q -y " + options + " broken.ogg out.flac");
        ASSERT_EQ(run.nExitCode, 0) << options << ": " << run.err;
        EXPECT_EQ(ReadSoundFile(dir.File("out.flac")).samples.size(), 3u * 44100 * 2) << options;
    }
}

// The first fraction of a file, as a download cut short leaves it.
void Truncate(const CTempFolder &dir, const std::string &from, const std::string &to, double dFraction)
{
    std::vector<uint8_t> bytes = ReadBytes(dir.File(from));
    // Only the tail is cut off, rounded down to whole bytes. The header stays as it was and still
    // gives the full length, which is what the warnings are measured against.
    bytes.resize(static_cast<size_t>(static_cast<double>(bytes.size()) * dFraction));
    WriteBytes(dir.File(to), bytes);
}

nlohmann::json JsonOf(const CQuarnelRun &run)
{
    // parse() throws on empty text, so a run that printed nothing yields an empty object instead.
    return run.out.empty() ? nlohmann::json::object() : nlohmann::json::parse(run.out);
}

TEST(QuarnelDamagedInput, ATruncatedMp3ConvertsWithAWarningAndInfoShowsWhatDecodes)
{
    CTempFolder dir;
    ASSERT_EQ(Shell(dir, "ffmpeg -loglevel error -f lavfi -i sine=frequency=440:duration=10:sample_rate=44100 "
                         "-ac 2 -c:a libmp3lame -b:a 128k whole.mp3")
                  .nExitCode,
              0);
    // At a constant bit rate bytes are proportional to time, so 24 % of the file is about 2.4 of
    // its 10 seconds.
    Truncate(dir, "whole.mp3", "cut.mp3", 0.24);
    const std::string expected = "input ends at 2.4 s of the 10.0 s its header gives";

    const CQuarnelRun run = RunQuarnel({"convert", "--json", "cut.mp3", "cut.wav"}, dir.Path().string());
    ASSERT_EQ(run.nExitCode, 0) << run.err;
    const nlohmann::json json = JsonOf(run);
    EXPECT_EQ(json["result"], "ok");
    EXPECT_EQ(json["warnings"], nlohmann::json::array({expected}));
    EXPECT_NE(run.err.find("quarnel: warning: cut.mp3: " + expected), std::string::npos) << run.err;

    const CQuarnelRun info = RunQuarnel({"info", "--json", "cut.mp3"}, dir.Path().string());
    ASSERT_EQ(info.nExitCode, 0) << info.err;
    const nlohmann::json described = JsonOf(info);
    // The cut falls at no particular frame, so no fixed number is expected; info and convert must
    // simply count the same.
    EXPECT_EQ(described["frames"].get<int64_t>(), json["frames"].get<int64_t>()) << "what decodes";
    EXPECT_EQ(described["warnings"], nlohmann::json::array({expected}));
    const CQuarnelRun text = RunQuarnel({"info", "cut.mp3"}, dir.Path().string());
    EXPECT_NE(text.out.find("warning      " + expected), std::string::npos) << text.out;

    // The uncut file is the counter-check: warnings must be there as an empty array. 441000 is 10
    // x 44100 and no multiple of the 1152 samples in an MP3 frame, so the encoder's padding must
    // not be counted.
    for (const char *pszCommand : {"convert", "info"}) {
        const std::vector<std::string> args = std::string(pszCommand) == "convert"
                                                  ? std::vector<std::string>{"convert", "--json", "whole.mp3", "w.wav"}
                                                  : std::vector<std::string>{"info", "--json", "whole.mp3"};
        const CQuarnelRun whole = RunQuarnel(args, dir.Path().string());
        ASSERT_EQ(whole.nExitCode, 0) << whole.err;
        EXPECT_EQ(JsonOf(whole)["warnings"], nlohmann::json::array()) << pszCommand << ": a whole file";
        EXPECT_EQ(JsonOf(whole)["frames"], 441000) << pszCommand;
    }
}

TEST(QuarnelDamagedInput, ATruncatedFlacFailsUnlessSalvageKeepsWhatDecodes)
{
    CTempFolder dir;
    ASSERT_EQ(Shell(dir, "sox -n -r 44100 -c 2 -b 16 whole.flac synth 10 sine 440 vol 0.5").nExitCode, 0);
    Truncate(dir, "whole.flac", "cut.flac", 0.24);

    const CQuarnelRun refused = RunQuarnel({"convert", "--json", "cut.flac", "cut.wav"}, dir.Path().string());
    EXPECT_EQ(refused.nExitCode, 1);
    EXPECT_NE(JsonOf(refused)["error"].get<std::string>().find("(--salvage converts what decodes)"), std::string::npos)
        << refused.out;
    // The failure shows only after part of the audio could be decoded, yet no partial output may
    // remain.
    EXPECT_FALSE(fs::exists(dir.Path() / "cut.wav"));

    const CQuarnelRun salvaged =
        RunQuarnel({"convert", "--json", "--salvage", "cut.flac", "cut.wav"}, dir.Path().string());
    ASSERT_EQ(salvaged.nExitCode, 0) << salvaged.err;
    const nlohmann::json json = JsonOf(salvaged);
    EXPECT_EQ(json["result"], "ok");
    ASSERT_EQ(json["warnings"].size(), 1u);
    const std::string warning = json["warnings"][0];
    // rfind with position 0 tests only the start of the text. FLAC frames vary in size, so 24 % of
    // the bytes gives no exact time and the decimal is left open.
    EXPECT_EQ(warning.rfind("input ends at 2.", 0), 0u) << warning;
    EXPECT_NE(warning.find("of the 10.0 s its header gives, where decoding failed ("), std::string::npos) << warning;
    EXPECT_NE(warning.find("--salvage kept what decodes before it"), std::string::npos) << warning;
    // The flac tool's own salvage decodes the same frames.
    ASSERT_EQ(Shell(dir, "flac -s -d -F -o reference.wav cut.flac 2>/dev/null; test -s reference.wav").nExitCode, 0);
    const CSoundData reference = ReadSoundFile(dir.File("reference.wav"));
    // Two empty results would compare equal, so the reference has to hold samples before it can
    // prove anything.
    ASSERT_GT(reference.samples.size(), 0u);
    EXPECT_EQ(ReadSoundFile(dir.File("cut.wav")).samples, reference.samples);
}

// Every line quarnel prints on stderr is its own: "quarnel: ...", a --verbose
// settings line ("in -> out: ..."), or the summary.
void ExpectOnlyOwnLines(const std::string &err, const std::string &file)
{
    std::istringstream lines(err);
    for (std::string line; std::getline(lines, line);) {
        // Each rfind from position 0 matches only at the start of the line; the middle form needs
        // the name exactly as it was given on the command line.
        const bool bOwn =
            line.rfind("quarnel: ", 0) == 0 || line.rfind(file + " -> ", 0) == 0 || line.rfind("converted ", 0) == 0;
        EXPECT_TRUE(bOwn) << file << ": a line not of quarnel's: " << line;
        // FFmpeg's own log lines carry an address such as "[mp3 @ 0x...]", which must not get
        // through even behind quarnel's prefix.
        EXPECT_EQ(line.find(" @ 0x"), std::string::npos) << line;
    }
}

TEST(QuarnelDamagedInput, LibrariesSpeakThroughQuarnelAndOnlyWithVerbose)
{
    CTempFolder dir;
    ASSERT_EQ(Shell(dir, "sox -n -r 44100 -c 2 -b 16 tone.wav synth 10 sine 440 vol 0.5 && "
                         "oggenc -Q -o good.ogg tone.wav && "
                         "ffmpeg -loglevel error -i tone.wav -c:a libmp3lame -b:a 128k whole.mp3")
                  .nExitCode,
              0);
    std::vector<uint8_t> ogg = ReadBytes(dir.File("good.ogg"));
    BreakVorbisComment(ogg);
    WriteBytes(dir.File("broken.ogg"), ogg);
    Truncate(dir, "whole.mp3", "cut.mp3", 0.24); // libmpg123 would print a note on its Info frame
    // The header still declares 10 x 44100 x 4 = 1764000 bytes of data, the number expected in
    // libsndfile's line below.
    Truncate(dir, "tone.wav", "cut.wav", 0.1);
    struct CCase {
        const char *pszFile;
        const char *pszVerboseLine; // a line -V shows
    };
    const CCase cases[] = {
        {"broken.ogg", "quarnel: broken.ogg: FFmpeg: "},
        {"cut.mp3", "quarnel: warning: cut.mp3: input ends at 2.4 s of the 10.0 s its header gives"},
        {"cut.wav", "quarnel: cut.wav: libsndfile: data : 1764000 (should be "},
    };
    for (const CCase &c : cases) {
        // -q silences quarnel's own warning about cut.mp3 as well as the libraries, and the damage
        // alone does not make the run fail.
        const CQuarnelRun quiet = RunQuarnel({"convert", "-q", "-y", c.pszFile, "out.flac"}, dir.Path().string());
        ASSERT_EQ(quiet.nExitCode, 0) << c.pszFile << ": " << quiet.err;
        EXPECT_EQ(quiet.err, "") << c.pszFile;
        const CQuarnelRun plain = RunQuarnel({"convert", "-y", c.pszFile, "out.flac"}, dir.Path().string());
        ExpectOnlyOwnLines(plain.err, c.pszFile);
        const CQuarnelRun verbose = RunQuarnel({"convert", "-V", "-y", c.pszFile, "out.flac"}, dir.Path().string());
        ASSERT_EQ(verbose.nExitCode, 0) << c.pszFile << ": " << verbose.err;
        EXPECT_NE(verbose.err.find(c.pszVerboseLine), std::string::npos) << verbose.err;
        ExpectOnlyOwnLines(verbose.err, c.pszFile);
        // info reports a cut input on stdout as part of its description, so its stderr stays empty
        // even for damaged files.
        const CQuarnelRun info = RunQuarnel({"info", c.pszFile}, dir.Path().string());
        EXPECT_EQ(info.err, "") << c.pszFile;
    }
}

} // namespace

namespace {

// A PCM file cut short keeps the header that declares the whole length: each
// is converted as far as it goes, and said to end early; a header that holds
// a placeholder length (written before the length was known) declares nothing.
TEST(QuarnelDamagedInput, ACutPcmFileSaysWhereItEndsAndAPlaceholderLengthDoesNot)
{
    CTempFolder dir;
    struct CCutCase {
        const char *pszFile;
        const char *pszSox;
        double dKept;
    };
    // The cases differ in container, sample size and channel count, since each changes how bytes
    // become time. cut16.wav has 4 x 48000 x 4 = 768000 bytes of audio, so a quarter leaves about
    // 1 second; cut24.wav keeps about 2.
    const CCutCase cases[] = {
        {"cut16.wav", "-b 16 -c 2", 0.25},
        {"cut24.wav", "-b 24 -c 6", 0.5},
        {"cut.aiff", "-b 16 -c 1", 0.25},
    };
    for (const CCutCase &c : cases) {
        const std::string whole = std::string("whole-") + c.pszFile;
        ASSERT_EQ(Shell(dir, std::string("sox -n -r 48000 ") + c.pszSox + " " + whole + " synth 4 sine 440").nExitCode,
                  0);
        Truncate(dir, whole, c.pszFile, c.dKept);
        const CQuarnelRun run = RunQuarnel({"convert", "--json", c.pszFile, "out.flac", "-y"}, dir.Path().string());
        ASSERT_EQ(run.nExitCode, 0) << run.err;
        const nlohmann::json json = JsonOf(run);
        ASSERT_EQ(json["warnings"].size(), 1u) << c.pszFile << ": " << run.err;
        // Only the declared length is compared, as it is 4.0 s in every case while the point where
        // the audio ends differs.
        EXPECT_NE(json["warnings"][0].get<std::string>().find("of the 4.0 s its header gives"), std::string::npos)
            << json["warnings"][0];
        // The same file uncut must give no warning, so the one above comes from the cut and not
        // from the format.
        const CQuarnelRun wholeRun = RunQuarnel({"convert", "--json", whole, "w.flac", "-y"}, dir.Path().string());
        EXPECT_EQ(JsonOf(wholeRun)["warnings"], nlohmann::json::array()) << whole;
    }

    ASSERT_EQ(Shell(dir, "sox -n -r 48000 -b 16 -c 2 full.wav synth 1 sine 440").nExitCode, 0);
    std::vector<uint8_t> bytes = ReadBytes(dir.File("full.wav"));
    // In the plain 44-byte header of a 16-bit stereo WAV, bytes 4 to 7 hold the RIFF size and
    // bytes 40 to 43 the size of the data. Both are set to the largest value, as a program writing
    // to a pipe may leave them.
    PutLe32(bytes, 4, 0xFFFFFFFFu);
    PutLe32(bytes, 40, 0xFFFFFFFFu);
    WriteBytes(dir.File("placeholder.wav"), bytes);
    const CQuarnelRun run = RunQuarnel({"convert", "--json", "placeholder.wav", "p.flac"}, dir.Path().string());
    ASSERT_EQ(run.nExitCode, 0) << run.err;
    EXPECT_EQ(JsonOf(run)["warnings"], nlohmann::json::array()) << run.err;
    // One second at 48000 Hz: the count has to come from the data that is there, not from the
    // header.
    EXPECT_EQ(JsonOf(run)["frames"], 48000);
}

} // namespace
