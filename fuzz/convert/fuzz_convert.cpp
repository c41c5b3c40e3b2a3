// Runs `quarnel convert -q -r 48000 IN OUT` on each input as a file, through
// the command's own entry. The conversion must end (libFuzzer's -timeout
// makes a hang a finding), and a failed conversion must leave nothing in the
// output folder: neither OUT nor a temporary file.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <qrt/com.h>

#include "host/cli/command_line.h"
#include "host/commands/commands.h"

namespace {

std::string g_root;
std::string g_folder;

// The extension libsndfile's callers expect for the container the bytes start with.
const char *ExtensionOf(const uint8_t *data, size_t size)
{
    if (size >= 4 && std::memcmp(data, "fLaC", 4) == 0) {
        return ".flac";
    }
    if (size >= 4 && std::memcmp(data, "FORM", 4) == 0) {
        return ".aiff";
    }
    return ".wav";
}

bool WriteInput(const std::string &path, const uint8_t *data, size_t size)
{
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) {
        return false;
    }
    const bool written = size == 0 || write(fd, data, size) == static_cast<ssize_t>(size);
    close(fd);
    return written;
}

std::vector<std::string> FolderEntries()
{
    std::vector<std::string> names;
    if (DIR *dir = opendir(g_folder.c_str())) {
        while (const dirent *entry = readdir(dir)) {
            if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0) {
                names.emplace_back(entry->d_name);
            }
        }
        closedir(dir);
    }
    return names;
}

void RemoveEverything()
{
    for (const std::string &name : FolderEntries()) {
        unlink((g_folder + "/" + name).c_str());
    }
}

void RemoveFolders()
{
    RemoveEverything();
    rmdir(g_folder.c_str());
    for (const char *name : {"/registry", "/registry.lock", "/registry.tmp"}) {
        unlink((g_root + name).c_str());
    }
    rmdir(g_root.c_str());
}

[[noreturn]] void Finding(const std::string &what)
{
    std::fprintf(stderr, "fuzz_convert: %s\n", what.c_str());
    std::abort();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    const char *tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp != nullptr && tmp[0] == '/' ? tmp : "/tmp") + "/fuzz-convert-XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) {
        Finding("cannot make a temporary folder");
    }
    g_root = pattern;
    g_folder = g_root + "/files";
    mkdir(g_folder.c_str(), 0700);
    std::atexit(RemoveFolders);
    // A private, empty registry: the module is found through the search path.
    setenv("QUARNEL_REGISTRY", (g_root + "/registry").c_str(), 1);
    CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    QrtAddModuleSearchPath(QUARNEL_FUZZ_MODULE_DIR);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::string input = g_folder + "/in" + ExtensionOf(data, size);
    const std::string output = g_folder + "/out.wav";
    if (!WriteInput(input, data, size)) {
        Finding("cannot write the input file");
    }
    const char *argv[] = {"quarnel", "convert", "-q", "-r", "48000", input.c_str(), output.c_str()};
    const CParseResult parsed = ParseCommandLine(static_cast<int>(std::size(argv)), argv);
    if (!parsed.error.empty()) {
        Finding("the command line is refused: " + parsed.error);
    }
    const int exitCode = RunConvertCommand(parsed.commandLine.convert);
    unlink(input.c_str());
    if (exitCode == 0) {
        unlink(output.c_str());
    }
    const std::vector<std::string> left = FolderEntries();
    if (!left.empty()) {
        Finding("exit code " + std::to_string(exitCode) + " left " + left.front() + " in the output folder");
    }
    RemoveEverything();
    return 0;
}
