// quarnel convert --replaygain and --loudness on files made with sox: the tags
// written are read back with mutagen (independent of TagLib) and checked
// against ffmpeg's ebur128 filter (an independent meter) on the input or the
// output: loudness within 0.1 LU (ffmpeg prints one decimal), targets within 0.3.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <thread>

#include "tests/host/quarnel_process.h"
#include "tests/host/tag_tool.h"
#include "tests/support/temp_folder.h"

namespace {

// Looking for the label only past the heading skips earlier lines that carry the same label.
// strtod passes over the padding and stops at the unit, so "I:  -23.0 LUFS" gives -23. A missing
// heading or label gives NAN, which makes any later EXPECT_NEAR fail instead of passing on a
// made-up number.
double NumberAfter(const std::string &text, const std::string &after, const std::string &label)
{
    const size_t start = text.find(after);
    const size_t at = start == std::string::npos ? start : text.find(label, start);
    return at == std::string::npos ? NAN : std::strtod(text.c_str() + at + label.size(), nullptr);
}

// ffmpeg's integrated loudness and true peak of a file in folder.
std::pair<double, double> FfmpegLoudness(const std::string &folder, const std::string &name)
{
    // ffmpeg reports on stderr. The order of the redirections matters: stderr is first sent to the
    // captured stdout, and only then is stdout itself dropped.
    const CQuarnelRun run = RunShell("cd " + ShellQuote(folder) + " && ffmpeg -hide_banner -nostats -i " +
                                         ShellQuote(name) + " -af ebur128=peak=true -f null - 2>&1 >/dev/null",
                                     folder);
    EXPECT_EQ(run.nExitCode, 0) << run.out;
    return {NumberAfter(run.out, "Summary:", "I:"), NumberAfter(run.out, "True peak:", "Peak:")};
}

// With -R sox seeds its noise the same way each time, so the levels do not vary between runs. A
// failed ASSERT here returns from this helper only, not from the test that called it.
void Sox(const std::string &folder, const std::string &arguments)
{
    const CQuarnelRun run = RunShell("cd " + ShellQuote(folder) + " && sox -R " + arguments, folder);
    ASSERT_EQ(run.nExitCode, 0) << arguments << "\n" << run.err;
}

// strtod reads the sign and number and stops at the unit: "+2.00 dB" gives 2. Text without a
// number gives 0.
double Decibels(const std::string &text) { return std::strtod(text.c_str(), nullptr); }

// Each field holds a list of values, of which the first is taken. A missing field gives an empty
// string, which lets the tests check that a tag is absent.
std::string Field(const nlohmann::json &tags, const std::string &name)
{
    const nlohmann::json &fields = tags.at("fields");
    return fields.contains(name) ? fields.at(name).at(0).get<std::string>() : std::string();
}

// Expects one JSON object per line and picks the one whose output path matches. Without a match it
// returns a null value, on which the callers' at() throws, so gtest reports the missing line as a
// failure.
nlohmann::json JsonLine(const std::string &out, const std::string &output)
{
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);) {
        nlohmann::json object = nlohmann::json::parse(line);
        if (object.at("output") == output) {
            return object;
        }
    }
    return {};
}

class QuarnelConvertLoudness : public ::testing::Test {
protected:
    // gtest builds a new fixture object for each test, so each one gets a folder of its own.
    CTempFolder m_temp;
    std::string Dir() const { return m_temp.Path().string(); }
    std::string At(const std::string &name) const { return Dir() + "/" + name; }
};

struct CTrackCase {
    const char *pszOutput;
    // Opus carries its gain in an R128 tag instead of the REPLAYGAIN ones, so the test takes
    // another branch.
    bool bOpus;
};

// WithParamInterface adds the parameter to an existing fixture; TestWithParam would bring in a
// second ::testing::Test base.
class QuarnelReplayGainTrack : public QuarnelConvertLoudness, public ::testing::WithParamInterface<CTrackCase> {};

TEST_P(QuarnelReplayGainTrack, WritesTheMeasuredGainAnOutsideReaderReads)
{
    const CTrackCase &c = GetParam();
    // Pink noise, so that the lossy encoders keep its loudness.
    Sox(Dir(), "-n -r 48000 -c 2 -b 16 in.wav synth 6 pinknoise vol 0.25");
    // The reference is the input, not the encoded output: the tag must state the loudness measured
    // from the source.
    const double dInputLufs = FfmpegLoudness(Dir(), "in.wav").first;
    const CQuarnelRun run =
        RunQuarnel({"convert", "--replaygain", "track", "--json", At("in.wav"), At(c.pszOutput)}, Dir());
    ASSERT_EQ(run.nExitCode, 0) << run.err;
    EXPECT_NEAR(JsonLine(run.out, At(c.pszOutput)).at("loudness_lufs").get<double>(), dInputLufs, 0.1);
    const nlohmann::json tags = ReadTagsWithMutagen(At(c.pszOutput), Dir());
    if (c.bOpus) {
        // The R128 gain is an integer in 1/256 dB relative to -23 LUFS. An input at -20 LUFS needs
        // -3 dB, which is stored as -768.
        const double dR128Db = std::strtod(Field(tags, "R128_TRACK_GAIN").c_str(), nullptr) / 256.0;
        EXPECT_NEAR(dR128Db, -23.0 - dInputLufs, 0.1) << tags.dump();
        // The other tag family must be absent, so that a player does not find two gains with
        // different references.
        EXPECT_EQ(Field(tags, "REPLAYGAIN_TRACK_GAIN"), "") << tags.dump();
        EXPECT_EQ(Field(tags, "REPLAYGAIN_REFERENCE_LOUDNESS"), "") << tags.dump();
        return;
    }
    const std::string gain = Field(tags, "REPLAYGAIN_TRACK_GAIN");
    // ReplayGain here refers to -18 LUFS and is written in decibels: an input at -20 LUFS gets +2
    // dB.
    EXPECT_NEAR(Decibels(gain), -18.0 - dInputLufs, 0.1) << tags.dump();
    EXPECT_EQ(gain.substr(gain.size() - 3), " dB");
    const double dPeak = std::strtod(Field(tags, "REPLAYGAIN_TRACK_PEAK").c_str(), nullptr);
    // The peak tag is a linear amplitude with 1.0 as full scale, not decibels; the wide bounds
    // catch a value in the wrong unit.
    EXPECT_GT(dPeak, 0.2);
    EXPECT_LT(dPeak, 1.0);
    EXPECT_EQ(Field(tags, "REPLAYGAIN_REFERENCE_LOUDNESS"), "-18.00 LUFS");
}

INSTANTIATE_TEST_SUITE_P(Formats, QuarnelReplayGainTrack,
                         ::testing::Values(CTrackCase{"out.flac", false}, CTrackCase{"out.mp3", false},
                                           CTrackCase{"out.opus", true}, CTrackCase{"out.m4a", false}),
                         [](const auto &testInfo) {
                             // gtest allows only letters, digits and underscores in a test name,
                             // so the dot and all before it are dropped: "out.flac" becomes
                             // "flac".
                             std::string name = testInfo.param.pszOutput;
                             return name.substr(name.find('.') + 1);
                         });

TEST_F(QuarnelConvertLoudness, ComputedGainReplacesTheCarriedOne)
{
    Sox(Dir(), "-n -r 44100 -c 2 -b 16 in.flac synth 4 pinknoise vol 0.25");
    // The doubled backslash leaves one for the shell, which escapes the space so that the tag and
    // its unit stay a single argument.
    ASSERT_EQ(
        RunShell("metaflac --set-tag=REPLAYGAIN_TRACK_GAIN=+9.99\\ dB " + ShellQuote(At("in.flac")), Dir()).nExitCode,
        0);
    ASSERT_EQ(RunQuarnel({"convert", "--replaygain", "track", At("in.flac"), At("out.flac")}, Dir()).nExitCode, 0);
    const nlohmann::json tags = ReadTagsWithMutagen(At("out.flac"), Dir());
    // Exactly one value: a computed gain added beside the carried one would leave two, and Field
    // would look only at the first.
    EXPECT_EQ(tags.at("fields").at("REPLAYGAIN_TRACK_GAIN").size(), 1u);
    EXPECT_NEAR(Decibels(Field(tags, "REPLAYGAIN_TRACK_GAIN")), -18.0 - FfmpegLoudness(Dir(), "in.flac").first, 0.1);
}

TEST_F(QuarnelConvertLoudness, AlbumGainIsThatOfItsFilesPlayedTogether)
{
    std::filesystem::create_directory(At("album"));
    Sox(Dir(), "-n -r 44100 -c 2 -b 16 album/1.wav synth 5 pinknoise vol 0.1");
    Sox(Dir(), "-n -r 44100 -c 2 -b 16 album/2.wav synth 5 pinknoise vol 0.3");
    // Given two inputs, sox joins them end to end, which makes the independent reference for the
    // album as one programme.
    Sox(Dir(), "album/1.wav album/2.wav both.wav");
    const double dAlbumLufs = FfmpegLoudness(Dir(), "both.wav").first;
    const CQuarnelRun run = RunQuarnel(
        {"convert", "--replaygain", "album", "-f", "flac", "-o", At("out"), At("album/1.wav"), At("album/2.wav")},
        Dir());
    ASSERT_EQ(run.nExitCode, 0) << run.err;
    double dTrackGains[2] = {};
    for (int i = 0; i < 2; ++i) {
        const nlohmann::json tags = ReadTagsWithMutagen(At("out/" + std::to_string(i + 1) + ".flac"), Dir());
        // Both files must carry the same album gain, whatever their own levels.
        EXPECT_NEAR(Decibels(Field(tags, "REPLAYGAIN_ALBUM_GAIN")), -18.0 - dAlbumLufs, 0.1) << tags.dump();
        dTrackGains[i] = Decibels(Field(tags, "REPLAYGAIN_TRACK_GAIN"));
    }
    // The files differ in level by 0.3 / 0.1 = 3, or 9.54 dB. The quieter first file needs the
    // larger gain, so the difference is positive.
    EXPECT_NEAR(dTrackGains[0] - dTrackGains[1], 20.0 * std::log10(3.0), 0.2);
}

TEST_F(QuarnelConvertLoudness, LoudnessTargetIsReached)
{
    // The noise is quiet enough that the ceiling stays out of play: peaks some 10 dB above -16
    // LUFS are still well under -1 dBTP.
    Sox(Dir(), "-n -r 44100 -c 2 -b 16 in.wav synth 6 pinknoise vol 0.05");
    const CQuarnelRun run = RunQuarnel({"convert", "--loudness", "-16", "--json", At("in.wav"), At("out.flac")}, Dir());
    ASSERT_EQ(run.nExitCode, 0) << run.err;
    EXPECT_NEAR(FfmpegLoudness(Dir(), "out.flac").first, -16.0, 0.3);
    // With a target, the reported loudness is that of the output after the gain, whereas the
    // --replaygain test above expects the input's.
    EXPECT_NEAR(JsonLine(run.out, At("out.flac")).at("loudness_lufs").get<double>(), -16.0, 0.3);
}

TEST_F(QuarnelConvertLoudness, LoudFileIsHeldAtTheTruePeakCeilingAndSaysSo)
{
    // Noise peaks some 10 dB above its loudness: at -8 LUFS it would pass full scale.
    Sox(Dir(), "-n -r 44100 -c 2 -b 24 in.wav synth 6 pinknoise vol 0.1");
    const CQuarnelRun run = RunQuarnel({"convert", "--loudness", "-8", At("in.wav"), At("out.wav")}, Dir());
    ASSERT_EQ(run.nExitCode, 0) << run.err;
    // Being held is a notice on stderr, not a failure: the exit code is still 0.
    EXPECT_NE(run.err.find("dB under the target by the -1 dBTP ceiling"), std::string::npos) << run.err;
    const auto [dLufs, dTruePeak] = FfmpegLoudness(Dir(), "out.wav");
    // Bounded on both sides: the peak must not pass the ceiling, but must also come up to it, or
    // too much gain was held back. The slack allows for a different meter and its single decimal.
    EXPECT_LE(dTruePeak, -0.9);
    EXPECT_GT(dTruePeak, -1.3);
    EXPECT_LT(dLufs, -8.5);
}

TEST_F(QuarnelConvertLoudness, NormWithLoudnessIsAUsageError)
{
    Sox(Dir(), "-n -r 44100 -c 2 -b 16 in.wav synth 1 sine 440");
    const CQuarnelRun run = RunQuarnel({"convert", "--norm", "--loudness", "-16", At("in.wav"), At("out.flac")}, Dir());
    EXPECT_EQ(run.nExitCode, 2);
    EXPECT_NE(run.err.find("--norm and --loudness cannot be given together"), std::string::npos) << run.err;
    // The conflict must be found before any output is created.
    EXPECT_FALSE(std::filesystem::exists(At("out.flac")));
}

// The first file of an album converts while the second, a FIFO, is held open
// with no audio; a stop then must leave no output of the album, the first file
// included, and no temporary file.
TEST_F(QuarnelConvertLoudness, StoppedAlbumLeavesNoFileOfIt)
{
    std::filesystem::create_directory(At("album"));
    // Created beforehand because the wait below calls is_empty on it, which throws if the folder
    // does not exist.
    std::filesystem::create_directory(At("out"));
    Sox(Dir(), "-n -r 44100 -c 2 -b 16 album/1.wav synth 2 pinknoise vol 0.2");
    Sox(Dir(), "-n -r 44100 -c 2 -b 16 whole.wav synth 2 pinknoise vol 0.2");
    ASSERT_EQ(mkfifo(At("album/2.wav").c_str(), 0600), 0);
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        // exec replaces the shell with the converter, so pid is the converter itself and the
        // SIGTERM below reaches it directly. With -j 1 the files are handled one after the other.
        const std::string command = "export QUARNEL_REGISTRY=" + ShellQuote(At(".registry")) + "; exec " +
                                    ShellQuote(QUARNEL_EXE) + " convert -j 1 --replaygain album -f flac -o " +
                                    ShellQuote(At("out")) + " " + ShellQuote(At("album/1.wav")) + " " +
                                    ShellQuote(At("album/2.wav")) + " </dev/null 2>" + ShellQuote(At("err.txt"));
        execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char *>(nullptr));
        // Reached only if execl fails. _exit leaves the child without running destructors or exit
        // handlers, so it cannot delete the parent's temporary folder.
        _exit(127);
    }
    // Hold the FIFO: write half of a file into it, keep it open.
    const int fd = open(At("album/2.wav").c_str(), O_WRONLY);
    // Opening a FIFO for writing blocks until someone opens it for reading, so getting here means
    // that the converter has opened the second file.
    ASSERT_GE(fd, 0);
    const std::string whole = At("whole.wav");
    const int in = open(whole.c_str(), O_RDONLY);
    // 65536 bytes is the usual capacity of a Linux pipe, so the single write below fits even
    // before the reader takes anything.
    char buffer[65536];
    const ssize_t nRead = read(in, buffer, sizeof buffer);
    close(in);
    ASSERT_GT(nRead, 0);
    ASSERT_EQ(write(fd, buffer, static_cast<size_t>(nRead)), nRead);
    // The first file is done once the second is being read: wait for its hidden output.
    for (int i = 0; i < 500 && std::filesystem::is_empty(At("out")); ++i) {
        // At most 500 waits of 20 ms, about 10 s; if no output appears by then the test goes on
        // instead of hanging.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    // The signal must come before the close. Closing first would give the reader an end of file,
    // and the album could finish or fail by itself instead of being stopped.
    kill(pid, SIGTERM);
    close(fd);
    int nStatus = 0;
    ASSERT_EQ(waitpid(pid, &nStatus, 0), pid);
    // The converter must catch the signal and exit by itself with 128 + 15 = 143. Being killed by
    // the signal would make WIFEXITED false.
    EXPECT_TRUE(WIFEXITED(nStatus) && WEXITSTATUS(nStatus) == 128 + SIGTERM) << nStatus;
    std::vector<std::string> left;
    for (const auto &entry : std::filesystem::directory_iterator(At("out"))) {
        left.push_back(entry.path().filename().string());
    }
    // left.front() is evaluated only when the expectation fails, so it is not called on an empty
    // vector.
    EXPECT_TRUE(left.empty()) << left.front();
}

} // namespace
