// What quarnel writes where, as a new user meets it: an OUTPUT that is not for
// the format given, -o DIR named like a file, --quality and --bitrate as the
// format's encoder takes them, the default width of wide inputs, and the
// messages of a full disk.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "quarnel_process.h"
#include "small_disk.h"
#include "test_audio.h"
#include "tests/support/temp_folder.h"

namespace {

namespace fs = std::filesystem;

// Reads the whole file in binary mode, so the bytes compare exactly. A file that cannot be opened
// gives an empty string, not an error.
std::string ReadBytes(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The tone is made at 16 bits whatever nFormat says, so wide and float files differ from the plain
// one in how they store the samples. The default length is a tenth of a second at 44100 Hz.
void WriteTone(const CTempFolder &dir, const std::string &name, int nRate, int nChannels, int nFormat,
               int64_t nFrames = 4410)
{
    WriteSoundFile(dir.File(name), {nRate, nChannels, nFormat, MakeTone(nRate, nChannels, nFrames, 16), {}});
}

// The names in the folder, but the run's own captures.
std::vector<std::string> Names(const fs::path &folder)
{
    std::vector<std::string> names;
    for (const auto &entry : fs::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        // The .registry entry is left out as well, so that the tests can compare the list with
        // just the files they made or expect.
        if (!name.starts_with(".run") && name != ".registry") {
            names.push_back(name);
        }
    }
    // A directory iterator promises no order; sorting lets callers compare with a fixed list.
    std::sort(names.begin(), names.end());
    return names;
}

// ffprobe's bit rate of the file's audio stream, in bits per second.
std::string StreamBitRate(const CTempFolder &dir, const std::string &name)
{
    // The newline that ffprobe prints is kept, so callers compare with "128000\n" and not with the
    // bare number.
    return RunShell("ffprobe -v error -select_streams a:0 -show_entries stream=bit_rate -of default=nw=1:nk=1 " +
                        ShellQuote(dir.File(name)),
                    dir.Path().string())
        .out;
}

TEST(QuarnelOutputChoice, AnOutputThatIsNotForTheFormatIsRefusedAndKept)
{
    CTempFolder dir;
    const std::string folder = dir.Path().string();
    WriteTone(dir, "a.flac", 44100, 2, SF_FORMAT_FLAC | SF_FORMAT_PCM_16);
    // Both copies hold real FLAC. The name b.flac gives its format away, but b.dat does not, so
    // the refusal for b.dat has to come from looking into the file.
    fs::copy_file(dir.File("a.flac"), dir.File("b.flac"));
    fs::copy_file(dir.File("a.flac"), dir.File("b.dat"));
    // The temporary stream closes at the end of this statement, so the text is in the file before
    // quarnel runs.
    std::ofstream(dir.File("notes.txt")) << "keep me\n";
    struct CCase {
        std::vector<std::string> args;
        const char *pszTarget;
        const char *pszMessage;
    };
    // The rows cover a wrong extension, a neutral extension over FLAC content, and a file that is
    // not audio. Three of them pass -y, which must not override the refusal; the last passes -n
    // and is refused for the same reason.
    const CCase refused[] = {
        // `quarnel convert -y -f mp3 *.flac` in a folder of two.
        {{"-y", "-f", "mp3", "a.flac", "b.flac"},
         "b.flac",
         "OUTPUT b.flac has the extension of flac output, but -f gives mp3 (0x10010001): name it b.mp3, or leave out "
         "-f (b.flac exists; to convert several files, use -o DIR)"},
        {{"-y", "-f", "mp3", "a.flac", "b.dat"},
         "b.dat",
         "OUTPUT b.dat is an existing file of FLAC audio, and -f gives mp3 (0x10010001): it is replaced only under a "
         "name of that format: name it b.mp3"},
        {{"-y", "-f", "wav", "a.flac", "notes.txt"},
         "notes.txt",
         "OUTPUT notes.txt is an existing file of another format, and -f gives wav (0x10020001)"},
        {{"-n", "-f", "wav", "a.flac", "b.flac"}, "b.flac", "has the extension of flac output, but -f gives wav"},
    };
    for (const CCase &c : refused) {
        std::vector<std::string> args = {"convert"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        // Taken anew before each run, so that a change is blamed on the row that made it.
        const std::string before = ReadBytes(dir.File(c.pszTarget));
        const CQuarnelRun run = RunQuarnel(args, folder);
        EXPECT_EQ(run.nExitCode, 2) << c.pszMessage;
        EXPECT_NE(run.err.find(c.pszMessage), std::string::npos) << run.err;
        EXPECT_EQ(ReadBytes(dir.File(c.pszTarget)), before) << c.pszTarget << " was changed";
        // Comparing the whole list also catches a new file, such as a b.mp3 written under the name
        // that the message only suggests.
        EXPECT_EQ(Names(dir.Path()), (std::vector<std::string>{"a.flac", "b.dat", "b.flac", "notes.txt"}));
    }
    // The same format under another name, and another format under that format's name, are replaced as asked.
    EXPECT_EQ(RunQuarnel({"convert", "-q", "-y", "-f", "flac", "a.flac", "b.dat"}, folder).nExitCode, 0);
    // FLAC content under an .mp3 name: here the name agrees with -f, so the old content does not
    // stand in the way. ffprobe then confirms that the file really became MP3.
    fs::copy_file(dir.File("a.flac"), dir.File("c.mp3"));
    const CQuarnelRun named = RunQuarnel({"convert", "-q", "-y", "-f", "mp3", "a.flac", "c.mp3"}, folder);
    EXPECT_EQ(named.nExitCode, 0) << named.err;
    EXPECT_EQ(RunShell("ffprobe -v error -show_entries format=format_name -of default=nw=1:nk=1 " +
                           ShellQuote(dir.File("c.mp3")),
                       folder)
                  .out,
              "mp3\n");
}

TEST(QuarnelOutputChoice, OutputFolderNamedLikeAFileIsWarnedAboutAndAFileIsRefused)
{
    CTempFolder dir;
    const std::string folder = dir.Path().string();
    WriteTone(dir, "in.wav", 44100, 2, SF_FORMAT_WAV | SF_FORMAT_PCM_16);
    // Without -f the output keeps the input's name, so the result is the file out.mp3/in.wav
    // inside the new folder.
    const CQuarnelRun warned = RunQuarnel({"convert", "-o", "out.mp3", "in.wav"}, folder);
    EXPECT_EQ(warned.nExitCode, 0) << warned.err;
    EXPECT_NE(warned.err.find("quarnel: warning: -o out.mp3 makes a folder named out.mp3; to write one file of that "
                              "name, give it as OUTPUT: quarnel convert INPUT out.mp3"),
              std::string::npos)
        << warned.err;
    EXPECT_TRUE(fs::is_regular_file(dir.Path() / "out.mp3" / "in.wav"));
    // Relies on the folder made by the run above. The input's output is already in it, hence -y;
    // the warning is about making a folder, so it must not come back.
    const CQuarnelRun again = RunQuarnel({"convert", "-y", "-o", "out.mp3", "in.wav"}, folder);
    EXPECT_EQ(again.err.find("warning"), std::string::npos) << "the folder exists now: " << again.err;
    // new.flac does not exist yet, so this run would have reason to warn, and the empty stderr
    // shows that -q silences it.
    const CQuarnelRun quiet = RunQuarnel({"convert", "-q", "-o", "new.flac", "in.wav"}, folder);
    EXPECT_EQ(quiet.err, "");

    std::ofstream(dir.File("afile")) << "keep me\n";
    const CQuarnelRun file = RunQuarnel({"convert", "-f", "flac", "-o", "afile", "in.wav"}, folder);
    EXPECT_EQ(file.nExitCode, 2);
    EXPECT_NE(file.err.find("-o afile: 'afile' is a file, not a folder"), std::string::npos) << file.err;
    EXPECT_EQ(ReadBytes(dir.File("afile")), "keep me\n");
}

TEST(QuarnelOutputChoice, BitRatesInKilobitsAndFittedToEachFileInABatch)
{
    CTempFolder dir;
    const std::string folder = dir.Path().string();
    // Each file lasts one second, 22050 frames at 22050 Hz and 44100 at 44100 Hz. The low rate is
    // the one that has no 192k.
    WriteTone(dir, "low.wav", 22050, 1, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 22050);
    WriteTone(dir, "high.wav", 44100, 2, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100);
    // The k stands for 1000, not 1024: 128k must come out as 128000.
    const CQuarnelRun one =
        RunQuarnel({"convert", "-q", "-f", "mp3cbr", "--bitrate", "128k", "high.wav", "one.mp3"}, folder);
    ASSERT_EQ(one.nExitCode, 0) << one.err;
    EXPECT_EQ(StreamBitRate(dir, "one.mp3"), "128000\n");

    // MPEG-2 (below 32000 Hz) goes up to 160 kbit/s; lame takes the nearest as well.
    const CQuarnelRun batch =
        RunQuarnel({"convert", "-f", "mp3cbr", "--bitrate", "192k", "-o", "out", "low.wav", "high.wav"}, folder);
    // As a single output the same rate and bit rate are refused with exit code 1, see the refusals
    // in quarnel_mp3_test.cpp. In a batch the file is fitted to 160k with a warning and the run
    // still succeeds.
    ASSERT_EQ(batch.nExitCode, 0) << batch.err;
    EXPECT_NE(batch.err.find("quarnel: warning: out/low.mp3: MP3 at 22050 Hz has no bit rate 192k; writing it at 160k"),
              std::string::npos)
        << batch.err;
    // 192k exists at 44100 Hz, so the other file of the batch must get no such message and keep
    // the rate asked for.
    EXPECT_EQ(batch.err.find("high.mp3: MP3"), std::string::npos) << batch.err;
    EXPECT_EQ(StreamBitRate(dir, "out/low.mp3"), "160000\n");
    EXPECT_EQ(StreamBitRate(dir, "out/high.mp3"), "192000\n");
}

// An embedder's value of the bundled Vorbis component: --quality picks its level.
TEST(QuarnelOutputChoice, OggQualityIsTheEncoderLevelAtOrAboveIt)
{
    CTempFolder dir;
    const std::string folder = dir.Path().string();
    WriteSoundFile(dir.File("in.wav"), {44100, 2, SF_FORMAT_WAV | SF_FORMAT_PCM_16, MakeTone(44100, 2, 44100, 16), {}});
    // Vorbis encodes the same input at the same level to the same length; the
    // levels' qualities are 0, 1, 2, 3, 5, 6, 8 and 10.
    struct CCase {
        const char *pszQuality;
        const char *pszLevel;
    };
    // Levels count from 0 in the list above, and the first quality not below the one asked for
    // wins: 4 is not in the list, so it takes 5, which is level 4; 7 takes 8, level 6. -1 lies
    // below them all and gives level 0.
    for (const CCase &c : {CCase{"-1", "0"}, CCase{"3", "3"}, CCase{"4", "4"}, CCase{"7", "6"}, CCase{"10", "7"}}) {
        const std::string quality = std::string("q") + c.pszQuality + ".ogg";
        const std::string level = std::string("l") + c.pszLevel + ".ogg";
        ASSERT_EQ(
            RunQuarnel({"convert", "-q", "-f", "0x00010010", "--quality", c.pszQuality, "in.wav", quality}, folder)
                .nExitCode,
            0);
        if (!fs::exists(dir.File(level))) {
            ASSERT_EQ(RunQuarnel({"convert", "-q", "-f", "0x00010010", "--level", c.pszLevel, "in.wav", level}, folder)
                          .nExitCode,
                      0);
        }
        // Equal sizes stand for equal levels, as the same input at the same level always has the
        // same length.
        EXPECT_EQ(fs::file_size(dir.File(quality)), fs::file_size(dir.File(level))) << quality << " against " << level;
    }
    // Guards the comparisons above: if --quality and --level had no effect, all files would be
    // equally long and every pair would match.
    EXPECT_LT(fs::file_size(dir.File("q-1.ogg")), fs::file_size(dir.File("q10.ogg")));
}

TEST(QuarnelOutputChoice, FloatAndWideInputsGive24BitsInEveryContainer)
{
    CTempFolder dir;
    const std::string folder = dir.Path().string();
    struct CCase {
        const char *pszInput;
        int nFormat;          // libsndfile writes it; 0: made by the command
        const char *pszMake;  // the command, from in.wav (16-bit)
        int nExpectedSubtype; // of the FLAC output
    };
    // in.wav has to stay first, because the ffmpeg commands in the later rows read it. The WavPack
    // rows show that the width follows the samples rather than the container: float gives 24 bits,
    // 16-bit input stays at 16.
    const CCase cases[] = {
        {"in.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, nullptr, SF_FORMAT_PCM_16},
        {"float.wav", SF_FORMAT_WAV | SF_FORMAT_FLOAT, nullptr, SF_FORMAT_PCM_24},
        {"int32.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_32, nullptr, SF_FORMAT_PCM_24},
        {"float.aifc", SF_FORMAT_AIFF | SF_FORMAT_FLOAT, nullptr, SF_FORMAT_PCM_24},
        {"float.caf", SF_FORMAT_CAF | SF_FORMAT_FLOAT, nullptr, SF_FORMAT_PCM_24},
        {"float.w64", SF_FORMAT_W64 | SF_FORMAT_DOUBLE, nullptr, SF_FORMAT_PCM_24},
        {"float.wv", 0, "ffmpeg -v error -i in.wav -c:a wavpack -sample_fmt fltp float.wv", SF_FORMAT_PCM_24},
        {"int16.wv", 0, "ffmpeg -v error -i in.wav -c:a wavpack int16.wv", SF_FORMAT_PCM_16},
        {"lossy.mp3", 0, "ffmpeg -v error -i in.wav -c:a libmp3lame lossy.mp3", SF_FORMAT_PCM_16},
    };
    for (const CCase &c : cases) {
        if (c.nFormat != 0) {
            WriteTone(dir, c.pszInput, 44100, 2, c.nFormat);
        } else {
            ASSERT_EQ(RunShell("cd " + ShellQuote(folder) + " && " + c.pszMake, folder).nExitCode, 0) << c.pszMake;
        }
        // The extension is added to the full input name, as in float.wav.flac, because several
        // inputs share the stem "float" and would otherwise write the same output.
        const std::string output = std::string(c.pszInput) + ".flac";
        const CQuarnelRun run = RunQuarnel({"convert", "-q", c.pszInput, output}, folder);
        ASSERT_EQ(run.nExitCode, 0) << c.pszInput << ": " << run.err;
        // The mask removes the container bits and leaves the sample format, which is what the row
        // names.
        EXPECT_EQ(ReadSoundFile(dir.File(output)).nFormat & SF_FORMAT_SUBMASK, c.nExpectedSubtype) << c.pszInput;
    }
}

TEST(QuarnelOutputChoice, EveryFileThatMeetsAFullDiskSaysSo)
{
    CTempFolder dir;
    const std::string folder = dir.Path().string();
    std::string inputs;
    for (int i = 0; i < 6; ++i) {
        const std::string name = "in" + std::to_string(i) + ".wav";
        // Four seconds of 48000 Hz stereo at 16 bits are 768000 bytes, so six WAV outputs need
        // about 4.6 MB and cannot all fit on the 1m disk. The MP3 round uses a smaller disk
        // because its outputs are smaller.
        WriteTone(dir, name, 48000, 2, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 48000 * 4);
        inputs += " " + name;
    }
    // Six jobs at once on a disk that holds about two outputs: each that fails
    // must say why, also when another job's failure has freed its room by the
    // time it reports.
    for (const auto &[format, size] : {std::pair{"wav", "1m"}, std::pair{"mp3", "200k"}}) {
        std::string why;
        const std::optional<CQuarnelRun> run = RunOnSmallDisk(
            folder, size, ShellQuote(QUARNEL_EXE) + " convert -q -j 6 -f " + format + " -o small" + inputs, &why);
        // No value means that the small disk could not be set up, with the reason in why; the skip
        // ends the whole test, not just this round.
        if (!run) {
            GTEST_SKIP() << "no private mount namespace with a tmpfs here: " << why;
        }
        EXPECT_EQ(run->nExitCode, 1) << format << ": " << run->err;
        std::istringstream lines(run->err);
        size_t nFailures = 0;
        for (std::string line; std::getline(lines, line);) {
            // Failures of single files start with their output path, which sets them apart from
            // other lines on stderr.
            if (line.starts_with("quarnel: small/")) {
                ++nFailures;
                EXPECT_NE(line.find(": the disk is full; make room and convert it again (0x80070070)"),
                          std::string::npos)
                    << line;
            }
        }
        // Without this the test would pass on a run that reported no failed file at all, since the
        // loop would then have checked nothing.
        EXPECT_GT(nFailures, 0u) << format << ": " << run->err;
    }
}

TEST(QuarnelOutputChoice, EmbeddersOptionsHaveASectionOfTheirOwn)
{
    CTempFolder dir;
    const CQuarnelRun help = RunQuarnel({"convert", "--help"}, dir.Path().string());
    ASSERT_EQ(help.nExitCode, 0);
    // The leading newline ties the match to the start of a line, so a mention of the section
    // within other text is not taken for its heading.
    const size_t section = help.out.find("\noptions for embedders");
    ASSERT_NE(section, std::string::npos) << help.out;
    for (const char *option : {"--file-id", "--finish-mode", "0x10020001"}) {
        // find returns the first occurrence, so a position behind the heading also proves that the
        // option is not mentioned anywhere earlier in the help.
        const size_t at = help.out.find(option);
        EXPECT_TRUE(at != std::string::npos && at > section) << option << " is outside the embedders' section";
    }
}

} // namespace
