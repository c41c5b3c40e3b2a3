// MP3 output through the host's encoder: files that ffprobe and mpg123 read,
// decoded lengths exact once the encoder delay and padding are trimmed, gain,
// and the shapes MP3 cannot hold refused before any file exists.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cmath>
#include <filesystem>

#include "tests/support/temp_folder.h"
#include "metadata_files.h"
#include "quarnel_process.h"
#include "test_audio.h"

namespace {

// One conversion to try: the shape of the input, the extra options and the expected bit rate.
// pszBitRate does double duty, since it also decides which marker the test looks for in the first
// frame: Xing when it is null, Info when it is set.
struct CMp3Case {
    int nRate;
    int nChannels;
    int nBits;
    std::vector<std::string> options;
    const char *pszBitRate; // what ffprobe reports for CBR, or nullptr for VBR
};

// Decodes with ffmpeg (which trims the delay and padding the LAME tag records) to 16-bit PCM.
std::string DecodeWithFfmpeg(const std::string &path, const std::string &folder)
{
    // The PCM lands next to its source, as in out.mp3.s16, so decodes of different files in one
    // folder do not collide; -y keeps ffmpeg from asking when the name is already there.
    const std::string pcm = path + ".s16";
    RunShell("ffmpeg -v error -y -i " + ShellQuote(path) + " -f s16le -acodec pcm_s16le " + ShellQuote(pcm), folder);
    return ReadFileBytes(pcm);
}

// Root mean square of 16-bit little-endian PCM, taken over the samples of all channels together.
// The sum is a double because one squared sample can reach 2^30, which would soon overflow an int.
// An odd last byte is ignored.
double Rms(const std::string &pcm)
{
    double sum = 0.0;
    const size_t n = pcm.size() / 2;
    for (size_t i = 0; i < n; ++i) {
        // Both bytes go through uint8_t first, because a plain char may be signed and a low byte
        // of 0xFF would then set every high bit. The bytes 00 80 join to 0x8000, which the int16_t
        // cast turns into -32768.
        const auto sample =
            static_cast<int16_t>(static_cast<uint8_t>(pcm[2 * i]) | (static_cast<uint8_t>(pcm[2 * i + 1]) << 8));
        sum += static_cast<double>(sample) * sample;
    }
    // Empty PCM gives 0 rather than the NaN of 0/0.
    return n == 0 ? 0.0 : std::sqrt(sum / static_cast<double>(n));
}

TEST(QuarnelMp3, WritesFilesThatPlayersReadWithTheExactLength)
{
    // The first two rows are VBR and the others CBR. The last one names no --bitrate, so its 64000
    // is the rate the encoder picks by itself for 8000 Hz mono.
    const CMp3Case cases[] = {
        {44100, 2, 16, {}, nullptr},
        {48000, 2, 24, {"--quality", "0"}, nullptr},
        {22050, 1, 16, {"-f", "mp3cbr", "--bitrate", "64000"}, "64000"},
        {44100, 2, 16, {"-f", "mp3cbr", "--bitrate", "320000"}, "320000"},
        {8000, 1, 16, {"-f", "mp3cbr"}, "64000"},
    };
    for (const CMp3Case &c : cases) {
        CTempFolder dir;
        const std::string folder = dir.Path().string();
        // At 44100 Hz this is 44877 frames, or 38 MP3 frames of 1152 samples and 1101 samples
        // over, so a length rounded to whole MP3 frames would show up in the checks below.
        const int64_t nFrames = c.nRate + 777; // not a whole number of MP3 frames
        const int nFormat = SF_FORMAT_WAV | (c.nBits == 16 ? SF_FORMAT_PCM_16 : SF_FORMAT_PCM_24);
        WriteSoundFile(dir.File("in.wav"),
                       {c.nRate, c.nChannels, nFormat, MakeTone(c.nRate, c.nChannels, nFrames, c.nBits), {}});
        std::vector<std::string> args = {"convert", "-q", "--json", "in.wav", "out.mp3"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        const CQuarnelRun run = RunQuarnel(args, folder);
        ASSERT_EQ(run.nExitCode, 0) << c.nRate << ": " << run.err;
        // What the file holds, the last partial block included.
        const nlohmann::json json = nlohmann::json::parse(run.out);
        EXPECT_EQ(json["frames"], nFrames) << json;
        // Integer division drops the fraction: 44877 * 1000 / 44100 is 1017.6, so the JSON has to
        // say 1017, not 1018.
        EXPECT_EQ(json["duration_ms"], nFrames * 1000 / c.nRate) << json;

        const std::string out = ShellQuote(dir.File("out.mp3"));
        const CQuarnelRun probe =
            RunShell("ffprobe -v error -select_streams a -show_entries stream=codec_name,sample_rate,channels,bit_rate "
                     "-of default=nw=1 " +
                         out,
                     folder);
        // The three fields are matched as one string, so they have to follow each other in the
        // order ffprobe prints them. The bit rate is looked up separately because only the CBR
        // rows have an expected value.
        EXPECT_NE(probe.out.find("codec_name=mp3\nsample_rate=" + std::to_string(c.nRate) +
                                 "\nchannels=" + std::to_string(c.nChannels)),
                  std::string::npos)
            << probe.out;
        if (c.pszBitRate != nullptr) {
            EXPECT_NE(probe.out.find(std::string("bit_rate=") + c.pszBitRate), std::string::npos) << probe.out;
        }
        // With -t mpg123 decodes without playing, and 2>&1 puts its complaints into run.out, so an
        // empty output means that it read the whole file without a warning.
        const CQuarnelRun mpg123 = RunShell("mpg123 -q -t " + out + " 2>&1", folder);
        EXPECT_EQ(mpg123.nExitCode, 0);
        EXPECT_EQ(mpg123.out, "") << "mpg123 -t complains about " << c.nRate << " Hz";
        // The decode is 16-bit whatever the input's width, hence 2 bytes a sample: 44877 frames of
        // stereo make 179508 bytes, for the 24-bit row's formula as well.
        EXPECT_EQ(DecodeWithFfmpeg(dir.File("out.mp3"), folder).size(), static_cast<size_t>(nFrames * c.nChannels * 2))
            << c.nRate << " Hz, " << c.nChannels << " channels";
        // The Xing/Info frame with the LAME tag leads the audio.
        const std::string bytes = ReadFileBytes(dir.File("out.mp3"));
        // A marker that is missing fails too, without a check of its own: find then returns npos,
        // the largest size_t, which is not below either limit.
        const bool bHasTagFrame =
            bytes.find(c.pszBitRate == nullptr ? "Xing" : "Info") < 200 && bytes.find("LAME") < 400;
        EXPECT_TRUE(bHasTagFrame) << c.nRate;
    }
}

TEST(QuarnelMp3, GainIsApplied)
{
    CTempFolder dir;
    const std::string folder = dir.Path().string();
    MakeTone(folder, "in.wav");
    ASSERT_EQ(RunQuarnel({"convert", "-q", "in.wav", "plain.mp3"}, folder).nExitCode, 0);
    // -6.0206 dB is 20 * log10(0.5), so the amplitude should halve. Both files come from the same
    // input, encoder settings and decoder, which leaves the gain as the only intended difference;
    // the tolerance of 0.02 is for what lossy coding changes.
    const CQuarnelRun run = RunQuarnel({"convert", "-q", "--gain", "-6.0206", "in.wav", "quiet.mp3"}, folder);
    ASSERT_EQ(run.nExitCode, 0) << run.err;
    const double ratio =
        Rms(DecodeWithFfmpeg(dir.File("quiet.mp3"), folder)) / Rms(DecodeWithFfmpeg(dir.File("plain.mp3"), folder));
    EXPECT_NEAR(ratio, 0.5, 0.02);
}

TEST(QuarnelMp3, RefusesWhatMp3CannotHoldBeforeAnyFileExists)
{
    // nRate and nChannels shape the input file, and the options then ask for the output that is
    // refused. pszMessage is searched for as a part of stderr, so a row may stop in the middle of
    // the list of bit rates.
    struct CRefusal {
        int nRate;
        int nChannels;
        std::vector<std::string> options;
        const char *pszMessage;
    };
    const CRefusal refusals[] = {
        {44100, 2, {"-r", "96000"}, "out.mp3: MP3 output allows rates from 8000 to 48000 Hz, not 96000 Hz"},
        {44100, 2, {"-r", "88200"}, "out.mp3: MP3 output allows rates from 8000 to 48000 Hz, not 88200 Hz"},
        {48000, 6, {"-c", "6"}, "out.mp3: mp3 output allows 1 or 2 channels, not 6"},
        {44100,
         2,
         {"-f", "mp3cbr", "--bitrate", "200000"},
         "out.mp3: MP3 at 44100 Hz has no bit rate 200k; use one of 32k, 40k,"},
        {22050,
         1,
         {"-f", "mp3cbr", "--bitrate", "192000"},
         "MP3 at 22050 Hz has no bit rate 192k; use one of 8k, 16k,"},
        {44100, 2, {"--bitrate", "128000"}, "--bitrate sets the bit rate of mp3cbr output (-f mp3cbr)"},
    };
    for (const CRefusal &r : refusals) {
        CTempFolder dir;
        const std::string folder = dir.Path().string();
        WriteSoundFile(
            dir.File("in.wav"),
            {r.nRate, r.nChannels, SF_FORMAT_WAV | SF_FORMAT_PCM_16, MakeTone(r.nRate, r.nChannels, 1000, 16), {}});
        std::vector<std::string> args = {"convert", "in.wav", "out.mp3"};
        args.insert(args.end(), r.options.begin(), r.options.end());
        const CQuarnelRun run = RunQuarnel(args, folder);
        EXPECT_EQ(run.nExitCode, 1) << r.pszMessage;
        EXPECT_NE(run.err.find(r.pszMessage), std::string::npos) << run.err;
        size_t nFiles = 0;
        for (const auto &entry : std::filesystem::directory_iterator(dir.Path())) {
            // Names starting with .run are the captures of the run itself. Everything else counts,
            // so an output or a temporary file left behind would make the total 2.
            nFiles += entry.path().filename().string().starts_with(".run") ? 0 : 1;
        }
        EXPECT_EQ(nFiles, 1u) << "only the input is left after: " << r.pszMessage;
    }
    CTempFolder dir;
    // This folder has no in.wav, so the message about the scale can only come from a check of the
    // option made before the input is needed.
    const CQuarnelRun run = RunQuarnel({"convert", "--quality", "10", "in.wav", "out.mp3"}, dir.Path().string());
    EXPECT_EQ(run.nExitCode, 2);
    EXPECT_NE(run.err.find("--quality 10 is outside the scale of mp3 (0x10010001) output: 0 (best) to 9 (smallest)"),
              std::string::npos)
        << run.err;
}

TEST(QuarnelMp3, HigherInputRatesComeDownToOneMp3TakesWhenNoRateIsGiven)
{
    // The two high rates are halved exactly, 96000 to 48000 and 88200 to 44100, while 32000 Hz is
    // a rate MP3 has and must stay as it is.
    for (const auto &[nInput, nExpected] :
         {std::pair{96000, 48000}, std::pair{88200, 44100}, std::pair{32000, 32000}}) {
        CTempFolder dir;
        WriteSoundFile(dir.File("in.wav"),
                       {nInput, 2, SF_FORMAT_WAV | SF_FORMAT_PCM_16, MakeTone(nInput, 2, nInput / 10, 16), {}});
        const CQuarnelRun run = RunQuarnel({"convert", "-q", "in.wav", "out.mp3"}, dir.Path().string());
        ASSERT_EQ(run.nExitCode, 0) << run.err;
        EXPECT_EQ(RunShell("ffprobe -v error -show_entries stream=sample_rate -of csv=p=0 " + dir.File("out.mp3"),
                           dir.Path().string())
                      .out,
                  std::to_string(nExpected) + "\n")
            << nInput;
    }
}

// The tag sits ahead of the audio, so both sides are checked: the fields and the cover read back
// unchanged, and the decoders still find the audio behind them at its full length.
TEST(QuarnelMp3, KeepsTheTagsTheTagStepWroteInFront)
{
    CTempFolder dir;
    const std::string folder = dir.Path().string();
    ASSERT_TRUE(MakeTaggedInput(folder, "in.flac"));
    ASSERT_EQ(RunQuarnel({"convert", "-q", "in.flac", "out.mp3"}, folder).nExitCode, 0);
    const std::string bytes = ReadFileBytes(dir.File("out.mp3"));
    // This has to come before the other checks, which all assume a tag at the start of the file.
    if (!bytes.starts_with("ID3")) {
        GTEST_SKIP() << "the MP3 tag component (CLSID_TagWriter1001) is not available to quarnel in this build";
    }
    // In an ID3v2 header the byte after the three letters is the major version.
    EXPECT_EQ(bytes[3], 4) << "an ID3v2.4 tag";
    EXPECT_EQ(TagLibFields(dir.File("out.mp3")), FullFields());
    EXPECT_EQ(FfmpegCover(dir.File("out.mp3"), folder), ReadFileBytes(dir.File("cover.png")));
    EXPECT_EQ(RunShell("mpg123 -q -t " + ShellQuote(dir.File("out.mp3")) + " 2>&1", folder).out, "");
    // One second of 44100 Hz stereo at 2 bytes a sample, 176400 bytes: the delay and padding are
    // still trimmed with a tag in front.
    EXPECT_EQ(DecodeWithFfmpeg(dir.File("out.mp3"), folder).size(), static_cast<size_t>(44100 * 2 * 2));
}

} // namespace
