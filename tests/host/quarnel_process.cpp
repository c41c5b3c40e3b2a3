/*
 * Runs command lines through the system shell and returns the exit code and both output streams.
 * RunQuarnel quotes its arguments into one line and passes it to RunShell, which redirects the
 * streams into files in the given folder and reads them back. The folder must therefore exist, and
 * a later run there overwrites the earlier captures.
 */
#include "quarnel_process.h"

#include <sys/wait.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace {

std::string ReadText(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

} // namespace

std::string ShellQuote(const std::string &text)
{
    std::string quoted = "'";
    for (const char ch : text) {
        // Nothing can be escaped inside single quotes, so a quote closes the string, adds an
        // escaped quote and reopens it.
        quoted += ch == '\'' ? std::string("'\\''") : std::string(1, ch);
    }
    return quoted + "'";
}

CQuarnelRun RunShell(const std::string &commandLine, const std::string &folder)
{
    const std::string outPath = folder + "/.run.out";
    const std::string errPath = folder + "/.run.err";
    // The braces make the redirections cover the whole command line, not just its last command.
    const std::string full = "export QUARNEL_REGISTRY=" + ShellQuote(folder + "/.registry") + "; { " + commandLine +
                             "; } >" + ShellQuote(outPath) + " 2>" + ShellQuote(errPath);
    const int status = std::system(full.c_str());
    CQuarnelRun run;
    // A shell ended by a signal has no exit status, so it reports -1.
    run.nExitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.out = ReadText(outPath);
    run.err = ReadText(errPath);
    return run;
}

CQuarnelRun RunQuarnel(const std::vector<std::string> &args, const std::string &folder, const std::string &stdinPath)
{
    std::string commandLine = "cd " + ShellQuote(folder) + " && " + ShellQuote(QUARNEL_EXE);
    for (const std::string &arg : args) {
        commandLine += " " + ShellQuote(arg);
    }
    commandLine += " <" + ShellQuote(stdinPath.empty() ? std::string("/dev/null") : stdinPath);
    return RunShell(commandLine, folder);
}
