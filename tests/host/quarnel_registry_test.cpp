// quarnel and its registry: registrations running at once, converting with an
// empty or unreadable registry, and modules that others can change.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

#include "quarnel_process.h"
#include "test_audio.h"
#include "tests/support/temp_folder.h"

namespace {

namespace fs = std::filesystem;

// A file that cannot be opened reads as empty text.
std::string ReadText(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

void WriteTone(const CTempFolder &dir, const std::string &name)
{
    WriteSoundFile(dir.File(name), {44100, 2, SF_FORMAT_WAV | SF_FORMAT_PCM_16, MakeTone(44100, 2, 2000, 16), {}});
}

// A copy of the converter module in its own folder of the given mode.
std::string CopyModule(const CTempFolder &dir, const std::string &folderName, mode_t folderMode)
{
    const std::string folder = dir.File(folderName);
    fs::create_directory(folder);
    fs::copy_file(QUARNEL_MODULE, folder + "/quarnelconv.so");
    // The mode given to a new folder is filtered by the umask, but chmod is not, so 0777 here
    // really gives every user write access.
    chmod(folder.c_str(), folderMode);
    return folder + "/quarnelconv.so";
}

// The files the registry's writers keep beside it while they work.
std::vector<std::string> RegistryWorkFiles(const CTempFolder &dir)
{
    std::vector<std::string> names;
    for (const fs::directory_entry &entry : fs::directory_iterator(dir.Path())) {
        const std::string name = entry.path().filename().string();
        if (name.starts_with(".registry.")) {
            names.push_back(name);
        }
    }
    return names;
}

// Runs `quarnel ACTION MODULE` for each action at once in dir; what the runs
// print on standard error, a line for each run that fails, and any complaint
// of the shell.
std::string RunAtOnce(const CTempFolder &dir, const std::vector<std::string> &actions)
{
    std::string script = "cd " + ShellQuote(dir.Path().string()) + " && {";
    for (size_t i = 0; i < actions.size(); ++i) {
        const std::string err = "err." + std::to_string(i);
        script += "\n(" + ShellQuote(QUARNEL_EXE) + " " + actions[i] + " " + ShellQuote(QUARNEL_MODULE) +
                  " >/dev/null 2>" + err + " || echo 'run " + std::to_string(i) + " failed'; cat " + err + ") &";
    }
    const CQuarnelRun run = RunShell(script + "\nwait\n}", dir.Path().string());
    return run.out + run.err;
}

std::string OneRegistration()
{
    CTempFolder single;
    EXPECT_EQ(RunQuarnel({"register", QUARNEL_MODULE}, single.Path().string()).nExitCode, 0);
    return ReadText(single.File(".registry"));
}

TEST(QuarnelRegistry, RegistrationsRunningAtOnceAllSucceedAndKeepEveryKey)
{
    const std::string expected = OneRegistration();
    CTempFolder dir;
    EXPECT_EQ(RunAtOnce(dir, std::vector<std::string>(24, "register")), "")
        << "every registration succeeds and prints no error";
    EXPECT_EQ(ReadText(dir.File(".registry")), expected) << "the registry holds one whole registration";
    EXPECT_EQ(RegistryWorkFiles(dir), std::vector<std::string>()) << "no lock or temporary file is left";
}

// Each module's registration and unregistration is one step, also for the
// bundled modules, whose own entry points make one registry call at a time.
TEST(QuarnelRegistry, RegistrationsAndUnregistrationsRunningAtOnceAllSucceed)
{
    const std::string expected = OneRegistration();
    CTempFolder dir;
    std::vector<std::string> actions;
    for (int i = 0; i < 12; ++i) {
        actions.insert(actions.end(), {"register", "unregister"});
    }
    EXPECT_EQ(RunAtOnce(dir, actions), "") << "every run succeeds and prints no error";
    EXPECT_EQ(RegistryWorkFiles(dir), std::vector<std::string>()) << "no lock or temporary file is left";
    ASSERT_EQ(RunQuarnel({"register", QUARNEL_MODULE}, dir.Path().string()).nExitCode, 0);
    EXPECT_EQ(ReadText(dir.File(".registry")), expected) << "no half registration is left to spoil the next one";
}

TEST(QuarnelRegistry, AnEmptyRegistryStillConverts)
{
    CTempFolder dir;
    WriteTone(dir, "in.wav");
    const CQuarnelRun run = RunQuarnel({"convert", "-q", "in.wav", "out.flac"}, dir.Path().string());
    EXPECT_EQ(run.nExitCode, 0) << run.err;
    EXPECT_TRUE(fs::is_regular_file(dir.File("out.flac")));
    EXPECT_FALSE(fs::exists(dir.File(".registry"))) << "finding the module writes nothing";
}

TEST(QuarnelRegistry, AnUnreadableRegistryDoesNotStopTheBundledModule)
{
    CTempFolder dir;
    WriteTone(dir, "in.wav");
    // The registry is unreadable through its content, not its permissions. The temporary stream
    // closes at the end of the statement, so the text is on disk before quarnel starts.
    std::ofstream(dir.File(".registry")) << "quarnel-registry 1\nK HKEY_CLASSES_ROOT\nV half";
    const CQuarnelRun run = RunQuarnel({"convert", "-q", "in.wav", "out.wav"}, dir.Path().string());
    EXPECT_EQ(run.nExitCode, 0) << run.err;
}

// A copy of quarnel has no module folder beside it: what it finds is only
// what the registry names, and its messages say why that fails.
TEST(QuarnelRegistry, FailedLookupsSayTheCause)
{
    struct Case {
        const char *pszName;
        std::function<void(const CTempFolder &)> setUp;
        std::vector<std::string> messageParts;
    };
    const Case cases[] = {
        {"damaged registry",
         [](const CTempFolder &dir) {
             std::ofstream(dir.File(".registry")) << "quarnel-registry 1\nK HKEY_CLASSES_ROOT\nV half";
         },
         {"the registry ", "/.registry cannot be read"}},
        {"empty registry", [](const CTempFolder &) {}, {"cannot find the converter: it is not registered"}},
        {"module in a folder every user can write",
         [](const CTempFolder &dir) {
             const std::string module = CopyModule(dir, "shared", 0755);
             ASSERT_EQ(RunQuarnel({"register", module}, dir.Path().string()).nExitCode, 0);
             chmod(dir.File("shared").c_str(), 0777);
         },
         {"cannot load the converter module: ", "/shared/quarnelconv.so: not loaded because its folder ",
          "is writable by every user (mode 0777)"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.pszName);
        CTempFolder dir;
        WriteTone(dir, "in.wav");
        c.setUp(dir);
        fs::create_directory(dir.File("bin"));
        fs::copy_file(QUARNEL_EXE, dir.File("bin/quarnel"));
        const CQuarnelRun run = RunShell(
            "cd " + ShellQuote(dir.Path().string()) + " && bin/quarnel convert -q in.wav out.wav", dir.Path().string());
        EXPECT_EQ(run.nExitCode, 1);
        for (const std::string &part : c.messageParts) {
            EXPECT_NE(run.err.find(part), std::string::npos) << run.err;
        }
        EXPECT_FALSE(fs::exists(dir.File("out.wav")));
    }
}

// Checks the same folder rule at registration time. The message must name both the module and its
// folder, and the refused run must not create a registry.
TEST(QuarnelRegistry, RegisteringAModuleOthersCanChangeIsRefused)
{
    CTempFolder dir;
    const std::string module = CopyModule(dir, "open", 0777);
    const CQuarnelRun run = RunQuarnel({"register", module}, dir.Path().string());
    EXPECT_EQ(run.nExitCode, 1);
    EXPECT_NE(run.err.find(module + ": not loaded because its folder " + dir.File("open") +
                           " is writable by every user (mode 0777)"),
              std::string::npos)
        << run.err;
    // No earlier run touched this folder, so a registry found here could only come from the
    // refused registration.
    EXPECT_FALSE(fs::exists(dir.File(".registry")));
}

} // namespace
