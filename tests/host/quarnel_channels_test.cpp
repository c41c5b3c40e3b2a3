// The output's channels follow the input's: a file keeps its count where the
// format takes it, and otherwise, or above --max-channels, or in a layout the
// format cannot hold, it is folded down to stereo, said once per run; -c asks
// for exactly so many.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <filesystem>
#include <sstream>

#include "tests/host/layout_wave.h"
#include "tests/support/temp_folder.h"
#include "quarnel_process.h"
#include "test_audio.h"

namespace {

// Every line of --json output, by input.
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

size_t Occurrences(const std::string &text, const std::string &part)
{
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
        ++n;
    }
    return n;
}

class QuarnelChannels : public testing::Test {
protected:
    void WriteInput(const std::string &name, int nChannels, uint32_t dwMask)
    {
        const CSoundData data{48000, nChannels, 0, MakeTone(48000, nChannels, 24000, 16), {}};
        WriteLayoutWave(m_dir.File("in/" + name), data, 16, dwMask);
        m_sent[name] = data.samples;
    }

    CTempFolder m_dir;
    const std::string m_folder = m_dir.Path().string();
    std::map<std::string, std::vector<int32_t>> m_sent;
};

TEST_F(QuarnelChannels, MoreThanTheFormatTakesFoldToStereoSaidOnce)
{
    std::filesystem::create_directory(m_dir.Path() / "in");
    WriteInput("a.wav", 6, 0x3F);
    WriteInput("b.wav", 6, 0x3F);
    WriteInput("m.wav", 1, 0x4);
    const CQuarnelRun run = RunQuarnel({"convert", "--json", "-f", "mp3", "-o", "out", "in"}, m_folder);
    ASSERT_EQ(run.nExitCode, 0) << run.err;
    const std::string note = "6 channels folded down to stereo: mp3 output takes 1 or 2 channels";
    EXPECT_EQ(Occurrences(run.err, note), 1u) << run.err;
    const auto results = JsonByInput(run.out);
    for (const char *input : {"in/a.wav", "in/b.wav"}) {
        EXPECT_EQ(results.at(input)["output_channels"], 2) << input;
        EXPECT_EQ(results.at(input)["warnings"], nlohmann::json::array({note})) << input;
    }
    EXPECT_EQ(results.at("in/m.wav")["output_channels"], 1) << "a mono file stays mono";
    EXPECT_EQ(ReadSoundFile(m_dir.File("out/a.mp3")).nChannels, 2);
}

TEST_F(QuarnelChannels, MaxChannelsFoldsOnlyTheFilesAboveIt)
{
    std::filesystem::create_directory(m_dir.Path() / "in");
    WriteInput("surround.wav", 6, 0x3F);
    WriteInput("stereo.wav", 2, 0x3);
    WriteInput("mono.wav", 1, 0x4);
    const CQuarnelRun run =
        RunQuarnel({"convert", "-q", "-f", "flac", "--max-channels", "2", "-o", "out", "in"}, m_folder);
    ASSERT_EQ(run.nExitCode, 0) << run.err;
    EXPECT_EQ(ReadSoundFile(m_dir.File("out/surround.flac")).nChannels, 2);
    EXPECT_TRUE(ReadSoundFile(m_dir.File("out/stereo.flac")).samples == m_sent["stereo.wav"]);
    EXPECT_TRUE(ReadSoundFile(m_dir.File("out/mono.flac")).samples == m_sent["mono.wav"]);

    // -c is exactly so many: the mono file is doubled.
    const CQuarnelRun exact = RunQuarnel({"convert", "-q", "-c", "2", "in/mono.wav", "twice.flac"}, m_folder);
    ASSERT_EQ(exact.nExitCode, 0) << exact.err;
    EXPECT_EQ(ReadSoundFile(m_dir.File("twice.flac")).nChannels, 2);
}

// A channel map in an order no WAVE mask has (CAF's L C R Ls Rs LFE) cannot be
// told in a FLAC file: it is folded down, and the message says why.
TEST_F(QuarnelChannels, ALayoutTheFormatCannotHoldIsFoldedDown)
{
    SF_INFO info{};
    info.samplerate = 48000;
    info.channels = 6;
    info.format = SF_FORMAT_CAF | SF_FORMAT_PCM_16;
    SNDFILE *pFile = sf_open(m_dir.File("odd.caf").c_str(), SFM_WRITE, &info);
    ASSERT_NE(pFile, nullptr);
    int map[6] = {SF_CHANNEL_MAP_LEFT,      SF_CHANNEL_MAP_CENTER,     SF_CHANNEL_MAP_RIGHT,
                  SF_CHANNEL_MAP_REAR_LEFT, SF_CHANNEL_MAP_REAR_RIGHT, SF_CHANNEL_MAP_LFE};
    ASSERT_EQ(sf_command(pFile, SFC_SET_CHANNEL_MAP_INFO, map, sizeof map), SF_TRUE);
    const std::vector<int32_t> tone = MakeTone(48000, 6, 24000, 16);
    sf_writef_int(pFile, tone.data(), 24000);
    sf_close(pFile);

    const CQuarnelRun run = RunQuarnel({"convert", "odd.caf", "odd.flac"}, m_folder);
    ASSERT_EQ(run.nExitCode, 0) << run.err;
    EXPECT_NE(run.err.find("quarnel: warning: odd.caf: 6 channels folded down to stereo: flac output cannot hold its "
                           "channel layout"),
              std::string::npos)
        << run.err;
    EXPECT_EQ(ReadSoundFile(m_dir.File("odd.flac")).nChannels, 2);
}

} // namespace
