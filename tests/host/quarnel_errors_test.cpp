// The errors of quarnel: their messages, exit codes, and that they leave no partial output.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include <quarnel/quarnelconv.h>

#include "quarnel_process.h"
#include "test_audio.h"
#include "tests/support/temp_folder.h"

namespace {

namespace fs = std::filesystem;

// Replaces whatever the file held. The stream is a temporary, so it is flushed and closed at the
// end of the statement and a quarnel run started next reads the whole text. Binary mode keeps the
// bytes as given.
void WriteText(const std::string &path, const std::string &text) { std::ofstream(path, std::ios::binary) << text; }

// A file that cannot be opened gives an empty string, not an error. A search for text that must be
// absent therefore also holds when the file is gone, while a comparison with expected content
// fails.
std::string ReadText(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteTone(const CTempFolder &dir, const std::string &name, int nRate, int nChannels)
{
    // 2000 frames are about 45 ms at 44100 Hz: real audio, yet short enough to write anew for each
    // case.
    WriteSoundFile(dir.File(name),
                   {nRate, nChannels, SF_FORMAT_WAV | SF_FORMAT_PCM_16, MakeTone(nRate, nChannels, 2000, 16), {}});
}

// Only the files the test made itself, and no leftovers of the run.
std::vector<std::string> VisibleFiles(const CTempFolder &dir)
{
    std::vector<std::string> names;
    // The walk is recursive and lists folders as well as files, so an output folder created by a
    // failed run shows up too.
    for (const auto &entry : fs::recursive_directory_iterator(dir.Path())) {
        const std::string name = entry.path().filename().string();
        // These names are left out at any depth, and .lock anywhere in a name. Anything else
        // counts as a leftover, temporaries included.
        if (name != ".run.out" && name != ".run.err" && name != ".registry" &&
            name.find(".lock") == std::string::npos) {
            names.push_back(fs::relative(entry.path(), dir.Path()).string());
        }
    }
    // Directory iteration has no defined order; without the sort, two lists of the same files
    // could compare unequal.
    std::sort(names.begin(), names.end());
    return names;
}

// The registry key under which the converter class is registered.
std::string ConverterServerKey()
{
    const GUID &g = CLSID_QuarnelConverter;
    // The longest part is fixed: 24 characters up to the brace, 38 for the GUID with its braces
    // and 15 for the last key, so 77 and the terminating zero fit in 96.
    char text[96];
    std::snprintf(text, sizeof text,
                  "HKEY_CLASSES_ROOT\\CLSID\\{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}\\InprocServer32",
                  g.Data1, g.Data2, g.Data3, g.Data4[0], g.Data4[1], g.Data4[2], g.Data4[3], g.Data4[4], g.Data4[5],
                  g.Data4[6], g.Data4[7]);
    // The hex digits are upper case and the callers search with a plain find, so the key matches
    // only when the registry file spells it the same way.
    return text;
}

// One failing command line, run in a folder of its own. A new case needs only a new entry in the
// table, as the loop treats all entries alike.
struct CErrorCase {
    const char *pszName;
    // Makes the input files; left empty where the command needs none.
    std::function<void(const CTempFolder &)> setUp;
    std::vector<std::string> args;
    // 2 is for a command line refused as such, 1 for a conversion that cannot be done. Thus -c 9,
    // beyond every output, gives 2, while -c 3, a valid count that mp3 output does not allow,
    // gives 1.
    int nExitCode;
    // Each part must occur somewhere in the error output; their order is not checked.
    std::vector<std::string> messageParts;
};

TEST(QuarnelErrors, EachErrorNamesTheFileAndGivesTheExitCode)
{
    // The plain stereo input for cases whose fault lies in the arguments, so that the input itself
    // gives no reason to fail.
    const auto tone = [](const CTempFolder &dir) { WriteTone(dir, "in.wav", 44100, 2); };
    const std::vector<CErrorCase> cases = {
        {"missing input", {}, {"convert", "nothere.wav", "out.wav"}, 1, {"nothere.wav: no such file"}},
        {"not audio",
         [](const CTempFolder &dir) { WriteText(dir.File("text.wav"), "just some text\n"); },
         {"convert", "text.wav", "out.wav"},
         1,
         {"text.wav: cannot read it as audio"}},
        {"unsupported output rate",
         tone,
         {"convert", "-r", "44000", "in.wav", "out.flac"},
         2,
         {"unsupported output rate '44000'",
          "8000, 11025, 12000, 16000, 22050, 24000, 32000, 44100, 48000, 88200, 96000, 176400 and 192000 Hz"}},
        {"channels the format does not allow",
         [](const CTempFolder &dir) { WriteTone(dir, "nine.wav", 48000, 9); },
         {"convert", "nine.wav", "out.flac"},
         1,
         {"nine.wav: has 9 channels; flac output allows 1 to 8 channels"}},
        {"output channels the format does not allow",
         tone,
         {"convert", "-c", "3", "in.wav", "out.mp3"},
         1,
         {"out.mp3: mp3 output allows 1 or 2 channels, not 3"}},
        {"more channels than any output has",
         tone,
         {"convert", "-c", "9", "in.wav", "out.wav"},
         2,
         {"invalid value '9' for --channels: expected a channel count from 1 to 8"}},
        {"a compression level beyond the format's",
         tone,
         {"convert", "--compression", "9", "in.wav", "out.flac"},
         2,
         {"invalid value '9' for --compression: expected a compression level from 0 to 8"}},
        {"channel change the converter cannot make",
         tone,
         {"convert", "-c", "6", "in.wav", "out.flac"},
         1,
         {"in.wav: cannot turn 2 channels into 6: quarnel makes stereo from mono"}},
        {"unknown format name",
         tone,
         {"convert", "-f", "mp9", "in.wav", "out.wav"},
         2,
         {"unknown output format 'mp9'"}},
        {"unknown extension", tone, {"convert", "in.wav", "out.xyz"}, 2, {"cannot tell the output format", "out.xyz"}},
        {"format value the module refuses",
         tone,
         {"convert", "-f", "0x10020005", "in.wav", "out.wav"},
         1,
         {"out.wav: the converter refuses the output format 0x10020005"}},
        {"level out of range",
         tone,
         {"convert", "--level", "8", "in.wav", "out.wav"},
         2,
         {"invalid value '8' for --level: expected a level from 0 to 7"}},
        {"finish mode out of range",
         tone,
         {"convert", "--finish-mode", "3", "in.wav", "out.wav"},
         2,
         {"invalid value '3' for --finish-mode: expected 1 or 2"}},
        {"missing output folder",
         tone,
         {"convert", "in.wav", "nowhere/out.wav"},
         1,
         {"nowhere/out.wav: the output folder 'nowhere' does not exist"}},
        {"output is the input", tone, {"convert", "-y", "in.wav", "in.wav"}, 1, {"is the input file itself"}},
        {"output is a folder",
         [](const CTempFolder &dir) {
             WriteTone(dir, "in.wav", 44100, 2);
             // The folder carries an audio extension, so the output format can be told from its
             // name, and -y rules out a refusal merely because the name exists.
             fs::create_directory(dir.Path() / "sub.wav");
         },
         {"convert", "-y", "in.wav", "sub.wav"},
         1,
         {"sub.wav: is a folder"}},
        {"usage error", {}, {"convert", "only-one.wav"}, 2, {"needs an INPUT and an OUTPUT"}},
        {"unknown command", {}, {"transmogrify"}, 2, {"unknown command 'transmogrify'"}},
    };
    for (const CErrorCase &c : cases) {
        // A new folder for each case keeps the files of one from changing the outcome of the next.
        CTempFolder dir;
        // Calling an empty std::function would throw std::bad_function_call.
        if (c.setUp) {
            c.setUp(dir);
        }
        // Taken after the setup and before the run, so the comparison below shows only what
        // quarnel added or removed. It compares names, not contents.
        const std::vector<std::string> before = VisibleFiles(dir);
        const CQuarnelRun run = RunQuarnel(c.args, dir.Path().string());
        EXPECT_EQ(run.nExitCode, c.nExitCode) << c.pszName << ": " << run.err;
        for (const std::string &part : c.messageParts) {
            EXPECT_NE(run.err.find(part), std::string::npos) << c.pszName << ": " << run.err;
        }
        EXPECT_EQ(VisibleFiles(dir), before) << c.pszName << ": a failed conversion left a file behind";
    }
}

// The three runs share one folder and build on each other: the old text must survive a refusal and
// a failed overwrite before the last run may replace it.
TEST(QuarnelErrors, ExistingOutputIsKeptUnlessOverwriteIsGiven)
{
    CTempFolder dir;
    WriteTone(dir, "in.wav", 44100, 2);
    WriteText(dir.File("out.wav"), "precious");
    const CQuarnelRun refused = RunQuarnel({"convert", "in.wav", "out.wav"}, dir.Path().string());
    EXPECT_EQ(refused.nExitCode, 1);
    EXPECT_NE(refused.err.find("out.wav: already exists (use -y to overwrite it, -n to skip it)"), std::string::npos)
        << refused.err;
    EXPECT_EQ(ReadText(dir.File("out.wav")), "precious");

    WriteText(dir.File("broken.wav"), "RIFF and nothing else");
    // With -y the existing file is no obstacle, so the run gets past that refusal and fails on the
    // input.
    const CQuarnelRun failed = RunQuarnel({"convert", "-y", "broken.wav", "out.wav"}, dir.Path().string());
    EXPECT_EQ(failed.nExitCode, 1);
    EXPECT_EQ(ReadText(dir.File("out.wav")), "precious") << "a failed conversion must not destroy the old file";

    const CQuarnelRun replaced = RunQuarnel({"convert", "-q", "-y", "in.wav", "out.wav"}, dir.Path().string());
    EXPECT_EQ(replaced.nExitCode, 0) << replaced.err;
    // The input is 16-bit and no option changes the audio, so equal samples show that the old text
    // was replaced by the complete conversion.
    EXPECT_EQ(ReadSoundFile(dir.File("out.wav")).samples, ReadSoundFile(dir.File("in.wav")).samples);
}

TEST(QuarnelErrors, WriterFailureIsReportedAndLeavesNothing)
{
    CTempFolder dir;
    // Four seconds of stereo make 192000 frames, or 1152000 bytes at 24 bits. The WAV output thus
    // meets the 65536-byte limit after less than a quarter of a second of audio.
    WriteSoundFile(dir.File("long.wav"),
                   {48000, 2, SF_FORMAT_WAV | SF_FORMAT_PCM_16, MakeTone(48000, 2, 48000 * 4, 16), {}});
    // A separate output folder, since the test's own folder holds the input and could not be
    // checked for emptiness.
    fs::create_directory(dir.Path() / "out");
    // A file-size limit of 64 KiB (128 blocks of 512 bytes): the converter's writes fail part of the way
    // (-b 24 changes the samples, so that they are written rather than copied).
    // The FLAC encoder writes its frames as its threads finish them: the failure
    // comes with a block (writer status 3) or with the last call, which the
    // converter leaves out of its status.
    const std::pair<const char *, const char *> cases[] = {{"out/long.wav", "\"writer_status\":3"},
                                                           {"out/long.flac", "\"result\":\"failed\""}};
    for (const auto &[output, pszStatus] : cases) {
        // The limit is set in the shell that starts quarnel, so it binds that run and not the test
        // program. The && chain keeps the conversion from running without it.
        const CQuarnelRun run = RunShell("cd " + ShellQuote(dir.Path().string()) + " && ulimit -f 128 && " +
                                             ShellQuote(QUARNEL_EXE) + " convert --json -q -b 24 long.wav " + output,
                                         dir.Path().string());
        EXPECT_EQ(run.nExitCode, 1) << run.err;
        EXPECT_NE(run.err.find(std::string(output) + ": the file-size limit of 65536 bytes (ulimit -f) was reached"),
                  std::string::npos)
            << run.err;
        EXPECT_NE(run.out.find(pszStatus), std::string::npos) << run.out;
        // This also clears the way for the next case, which writes to the same folder.
        EXPECT_TRUE(fs::is_empty(dir.Path() / "out")) << output << ": a partial file was left behind";
    }
}

// The registry is a file in the test's folder, which is how separate quarnel processes started
// there see the same registration. The order matters: register, use, unregister.
TEST(QuarnelErrors, RegisterAndUnregisterUseThePrivateRegistry)
{
    CTempFolder dir;
    WriteTone(dir, "in.wav", 44100, 2);
    const CQuarnelRun reg = RunQuarnel({"register", QUARNEL_MODULE}, dir.Path().string());
    // An assertion that ends the test, because the later steps rely on the registration.
    ASSERT_EQ(reg.nExitCode, 0) << reg.err;
    EXPECT_NE(ReadText(dir.File(".registry")).find(ConverterServerKey()), std::string::npos);
    const CQuarnelRun run = RunQuarnel({"convert", "-q", "in.wav", "out.flac"}, dir.Path().string());
    EXPECT_EQ(run.nExitCode, 0) << run.err;
    const CQuarnelRun formats = RunQuarnel({"formats"}, dir.Path().string());
    EXPECT_EQ(formats.nExitCode, 0) << formats.err;
    // The match includes the padding between name and value, so a change of the column width fails
    // here too.
    EXPECT_NE(formats.out.find("wav    0x10020001"), std::string::npos) << formats.out;
    EXPECT_NE(formats.out.find("flac   0x30010001"), std::string::npos) << formats.out;
    const CQuarnelRun unreg = RunQuarnel({"unregister", QUARNEL_MODULE}, dir.Path().string());
    EXPECT_EQ(unreg.nExitCode, 0) << unreg.err;
    EXPECT_EQ(ReadText(dir.File(".registry")).find(ConverterServerKey()), std::string::npos);
    const CQuarnelRun bad = RunQuarnel({"register", "no-such-module.so"}, dir.Path().string());
    EXPECT_EQ(bad.nExitCode, 1);
    EXPECT_NE(bad.err.find("no-such-module.so: no such module"), std::string::npos) << bad.err;
}

} // namespace
