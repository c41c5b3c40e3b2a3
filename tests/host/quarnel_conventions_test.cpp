// The conventions of quarnel's command line: help, skipped files, dry runs,
// combined short flags, -V, the format list as JSON and the refusal of
// unknown or unused options.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>

#include "tests/support/temp_folder.h"
#include "quarnel_process.h"
#include "test_audio.h"

namespace {

namespace fs = std::filesystem;

// A folder with mono.wav: 1000 frames of a 44100 Hz 16-bit tone.
class QuarnelConventions : public testing::Test {
protected:
    void SetUp() override
    {
        WriteSoundFile(m_dir.File("mono.wav"),
                       {44100, 1, SF_FORMAT_WAV | SF_FORMAT_PCM_16, MakeTone(44100, 1, 1000, 16), {}});
    }

    // Arguments can name files relative to the temporary folder, while the checks reach the same
    // files through m_dir.File().
    CQuarnelRun Run(const std::vector<std::string> &args) const { return RunQuarnel(args, m_dir.Path().string()); }

    CTempFolder m_dir;
};

TEST_F(QuarnelConventions, HelpOfConvertComesThreeWays)
{
    // The third form puts -h after another flag and before an operand that names no file: help is
    // still printed and the exit code is 0, so x is not treated as an input.
    for (const std::vector<std::string> &args :
         {std::vector<std::string>{"convert", "--help"}, {"help", "convert"}, {"convert", "-q", "-h", "x"}}) {
        const CQuarnelRun help = Run(args);
        EXPECT_EQ(help.nExitCode, 0) << args[1];
        EXPECT_NE(help.out.find("-o, --output-dir DIR"), std::string::npos) << help.out;
        EXPECT_NE(help.out.find("-n, --skip-existing"), std::string::npos) << help.out;
    }
}

TEST_F(QuarnelConventions, FilesThatAreNotAudioAreSkippedWithoutFailing)
{
    fs::create_directory(m_dir.Path() / "notes");
    // The name holds ".wav" but ends in ".txt", and the content is plain text.
    std::ofstream(m_dir.File("notes/mono.wav.txt")) << "notes\n";
    // This run also has a real input; the next has nothing but the skipped file and must exit with
    // 0 all the same.
    const CQuarnelRun found = Run({"convert", "-q", "-f", "wav", "-o", "out", "mono.wav", "notes"});
    EXPECT_EQ(found.nExitCode, 0) << "a skipped file is no failure: " << found.err;
    const CQuarnelRun named = Run({"convert", "-q", "-f", "wav", "-o", "out", "notes/mono.wav.txt"});
    EXPECT_EQ(named.nExitCode, 0) << "a file named that is plainly no audio is skipped: " << named.err;
}

TEST_F(QuarnelConventions, DryRunPrintsThePlanAndWritesNothing)
{
    // Rate and channel count both differ from the 44100 Hz mono input, so the plan line can only
    // match if it shows the output's shape. The 16 bits come from the input, as no -b is given.
    const CQuarnelRun dry = Run({"convert", "--dry-run", "-r", "48000", "-c", "2", "mono.wav", "out.flac"});
    EXPECT_EQ(dry.nExitCode, 0) << dry.err;
    EXPECT_NE(dry.err.find("mono.wav -> out.flac  flac, 48000 Hz, 2 channels, 16 bits"), std::string::npos) << dry.err;
    EXPECT_FALSE(fs::exists(m_dir.File("out.flac")));
}

TEST_F(QuarnelConventions, ShortFlagsCombineAndQuietSilencesVerbose)
{
    // The file already exists, which puts the y of the cluster to use: the 2000 samples read at
    // the end are there only if these three bytes were replaced.
    std::ofstream(m_dir.File("out.wav")) << "old";
    // The c ends the cluster and takes the rest of it, 2, as its value.
    const CQuarnelRun combined = Run({"convert", "-qyVc2", "--json", "mono.wav", "out.wav"});
    ASSERT_EQ(combined.nExitCode, 0) << combined.err;
    EXPECT_EQ(combined.err, "") << "-q silences -V";
    // All of stdout is parsed as one document, so any other text printed there would make the
    // parse throw.
    const nlohmann::json json = nlohmann::json::parse(combined.out);
    EXPECT_EQ(json["frames"], 1000);
    EXPECT_EQ(json["samples_written"], 2000) << "frames x 2 output channels";
    EXPECT_EQ(ReadSoundFile(m_dir.File("out.wav")).samples.size(), 2000u);
}

TEST_F(QuarnelConventions, VerboseShowsTheConverterSettings)
{
    const CQuarnelRun verbose = Run({"convert", "-yV", "-c", "2", "mono.wav", "out.wav"});
    EXPECT_NE(
        verbose.err.find("mono.wav -> out.wav: output format value 0x10020001, 44100 -> 44100 Hz, 1 -> 2 channels"),
        std::string::npos)
        << verbose.err;
}

TEST_F(QuarnelConventions, FormatsAsJsonGiveNameAndValue)
{
    const CQuarnelRun formats = Run({"formats", "--json"});
    ASSERT_EQ(formats.nExitCode, 0) << formats.err;
    // The list has one JSON object per line and only the first is parsed, so wav has to be listed
    // first.
    const nlohmann::json wav = nlohmann::json::parse(formats.out.substr(0, formats.out.find('\n')));
    EXPECT_EQ(wav["name"], "wav");
    EXPECT_EQ(wav["format_value"], 0x10020001);
}

TEST_F(QuarnelConventions, UnknownFlagAmongCombinedOnesIsNamed)
{
    const CQuarnelRun unknown = Run({"convert", "-qx", "mono.wav", "out.wav"});
    // Exit code 2 stands for a refused command line; a conversion that fails gives 1.
    EXPECT_EQ(unknown.nExitCode, 2);
    EXPECT_NE(unknown.err.find("unknown option -x in -qx"), std::string::npos) << unknown.err;
}

TEST_F(QuarnelConventions, OptionTheFormatDoesNotUseIsRefused)
{
    // No -f is given, so the format that refuses the option follows from the name o.flac.
    const CQuarnelRun refused = Run({"convert", "--bitrate", "128000", "mono.wav", "o.flac"});
    EXPECT_EQ(refused.nExitCode, 2);
    EXPECT_NE(refused.err.find("--bitrate is not used by flac (0x30010001) output"), std::string::npos) << refused.err;
}

} // namespace
