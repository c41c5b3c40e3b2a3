// Shared pieces of the runtime tests: a private temporary folder with its own
// registry, and a helper process to talk to.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

#include <qrt/com.h>
#include <qrt/strings.h>

#include "tests/support/temp_folder.h"

// A private temporary folder; the registry of the process (and of helpers
// started from it) lives inside it.
class CTempDir : public CTempFolder {
public:
    CTempDir();

    std::u16string WideFile(const std::string &name) const { return qrt::ToUtf16(File(name)); }
    std::string RegistryFile() const { return File("registry"); }
};

// The helper program, started with arguments; it reads lines from us and
// writes lines to us.
class CHelperProcess {
public:
    explicit CHelperProcess(const std::vector<std::string> &args);
    ~CHelperProcess();
    CHelperProcess(const CHelperProcess &) = delete;
    CHelperProcess &operator=(const CHelperProcess &) = delete;

    std::string ReadLine();
    void WriteLine(const std::string &line);
    // Closes its input and waits; the wait status.
    int Wait();

private:
    pid_t m_pid = -1;
    int m_fdIn = -1;
    int m_fdOut = -1;
};

// The helper's output line for a run that needs no conversation.
std::string RunHelper(const std::vector<std::string> &args);

// Writes HKEY_CLASSES_ROOT\CLSID\{clsid}\InprocServer32 = path.
void RegisterServer(REFCLSID clsid, const std::u16string &path);

std::string ReadFileText(const std::string &path);
void WriteFileText(const std::string &path, const std::string &text);
