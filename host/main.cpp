/*
 * Parses the command line, prepares signals and COM, and runs a single command whose return value
 * becomes the exit code. A command line that does not parse ends with 2 before any of that
 * preparation.
 */
#include <qrt/com.h>

#include <csignal>
#include <cstdio>

#include "host/cli/command_line.h"
#include "host/commands/commands.h"
#include "host/convert/stop_request.h"

namespace {

int RunCommand(const CCommandLine &commandLine)
{
    switch (commandLine.command) {
    // The conditional picks a function, which is then called with stdout; a topic other than
    // convert or sync gets the general usage.
    case ECommand::Help:
        (commandLine.helpTopic == "convert" ? PrintConvertHelp
         : commandLine.helpTopic == "sync"  ? PrintSyncHelp
                                            : PrintUsage)(stdout);
        return 0;
    case ECommand::Version: std::printf("quarnel %s\n", QUARNEL_VERSION); return 0;
    case ECommand::Convert: return RunConvertCommand(commandLine.convert);
    case ECommand::Sync: return RunSyncCommand(commandLine.convert);
    case ECommand::Info: return RunInfoCommand(commandLine.info);
    case ECommand::Formats: return RunFormatsCommand(commandLine.bFormatsJson);
    case ECommand::Register: return RunRegisterCommand(commandLine.modulePath, true);
    case ECommand::Unregister: return RunRegisterCommand(commandLine.modulePath, false);
    }
    // Every case returns, so only a value outside the enumerators gets here; it ends with the same
    // code as a bad command line.
    return 2;
}

} // namespace

int main(int argc, char **argv)
{
    const CParseResult parsed = ParseCommandLine(argc, argv);
    if (!parsed.error.empty()) {
        std::fprintf(stderr, "quarnel: %s\n(quarnel --help shows the usage)\n", parsed.error.c_str());
        return 2;
    }
    // A file-size limit makes a write fail instead of ending the process, so
    // that the failure is reported and the partial output removed.
    std::signal(SIGXFSZ, SIG_IGN);
    // Both calls come before RunCommand, so they are done by the time converting starts. For the
    // other commands main leaves the stop signals as they are.
    if (parsed.commandLine.command == ECommand::Convert || parsed.commandLine.command == ECommand::Sync) {
        BlockStopSignals();
        WatchStopSignals();
    }
    CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    const int exitCode = RunCommand(parsed.commandLine);
    // Pairs with CoInitializeEx, so a command must have released the interfaces it uses by the
    // time it returns.
    CoUninitialize();
    return exitCode;
}
