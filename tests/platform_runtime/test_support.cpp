/*
 * Gives a test its own registry and lets it talk to a second process. CTempDir puts the registry
 * path into the environment, and CHelperProcess passes that environment on, so a helper sees the
 * same registry only if the folder was created first. The helper's standard input and output are
 * two pipes, which ReadLine and WriteLine use until Wait closes the input and reaps the process.
 */
#include "test_support.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include <qrt/registry.h>

extern char **environ;

CTempDir::CTempDir() : CTempFolder("qrt-test") { setenv("QUARNEL_REGISTRY", RegistryFile().c_str(), 1); }

CHelperProcess::CHelperProcess(const std::vector<std::string> &args)
{
    int toChild[2];
    int fromChild[2];
    // O_CLOEXEC keeps the original pipe ends out of the helper, which gets only the copies made as
    // descriptors 0 and 1. If it inherited the write end of its own input, it would never see the
    // end of that input.
    if (pipe2(toChild, O_CLOEXEC) != 0 || pipe2(fromChild, O_CLOEXEC) != 0) {
        throw std::runtime_error("pipe failed");
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, toChild[0], 0);
    posix_spawn_file_actions_adddup2(&actions, fromChild[1], 1);
    std::vector<char *> argv;
    std::string program = QRT_TEST_HELPER_PATH;
    argv.push_back(program.data());
    // argv needs writable strings that live until the spawn, so copies must not grow once pointers
    // into it are taken.
    std::vector<std::string> copies(args);
    for (std::string &arg : copies) {
        argv.push_back(arg.data());
    }
    argv.push_back(nullptr);
    const int rc = posix_spawn(&m_pid, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The child's ends are closed here so that ReadLine meets end of file when the helper exits.
    close(toChild[0]);
    close(fromChild[1]);
    m_fdIn = toChild[1];
    m_fdOut = fromChild[0];
    if (rc != 0) {
        throw std::runtime_error("posix_spawn failed");
    }
}

CHelperProcess::~CHelperProcess()
{
    // Wait sets m_pid to -1, so a helper already waited for is not waited for again.
    if (m_pid > 0) {
        Wait();
    }
    if (m_fdOut >= 0) {
        close(m_fdOut);
    }
}

std::string CHelperProcess::ReadLine()
{
    std::string line;
    char c = 0;
    // Reading byte by byte leaves whatever follows the newline in the pipe for the next call. At
    // end of file the text so far is returned, possibly empty.
    while (read(m_fdOut, &c, 1) == 1 && c != '\n') {
        line += c;
    }
    return line;
}

void CHelperProcess::WriteLine(const std::string &line)
{
    const std::string text = line + "\n";
    if (write(m_fdIn, text.data(), text.size()) != static_cast<ssize_t>(text.size())) {
        throw std::runtime_error("write to helper failed");
    }
}

int CHelperProcess::Wait()
{
    // The input must be closed before waitpid: a helper blocked on reading a line goes on at end
    // of file, where otherwise both processes would wait for ever.
    if (m_fdIn >= 0) {
        close(m_fdIn);
        m_fdIn = -1;
    }
    int status = 0;
    waitpid(m_pid, &status, 0);
    m_pid = -1;
    return status;
}

std::string RunHelper(const std::vector<std::string> &args)
{
    CHelperProcess helper(args);
    const std::string line = helper.ReadLine();
    helper.Wait();
    return line;
}

void RegisterServer(REFCLSID clsid, const std::u16string &path)
{
    OLECHAR szClsid[CHARS_IN_GUID];
    StringFromGUID2(clsid, szClsid, CHARS_IN_GUID);
    const std::u16string key = u"CLSID\\" + std::u16string(szClsid) + u"\\InprocServer32";
    HKEY hKey = nullptr;
    if (RegCreateKeyExW(HKEY_CLASSES_ROOT, key.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &hKey, nullptr) !=
        ERROR_SUCCESS) {
        throw std::runtime_error("RegCreateKeyExW failed");
    }
    // The size is in bytes and includes the terminating null, so an empty path gives 2.
    const auto cb = static_cast<DWORD>((path.size() + 1) * sizeof(char16_t));
    // A null name sets the key's default value.
    const LSTATUS status = RegSetValueExW(hKey, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE *>(path.c_str()), cb);
    RegCloseKey(hKey);
    if (status != ERROR_SUCCESS) {
        throw std::runtime_error("RegSetValueExW failed");
    }
}

std::string ReadFileText(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

void WriteFileText(const std::string &path, const std::string &text) { std::ofstream(path, std::ios::binary) << text; }
