// The commands of quarnel; each returns the process exit code.
#pragma once

#include <string>

#include "host/cli/command_line.h"

int RunConvertCommand(const CConvertOptions &options);
// sync SRC DST: options.inputs holds SRC, options.outputDir DST.
int RunSyncCommand(const CConvertOptions &options);
int RunInfoCommand(const CInfoOptions &options);
int RunFormatsCommand(bool bJson);
// bRegister: DllRegisterServer, else DllUnregisterServer, of the given module or the one quarnel finds.
int RunRegisterCommand(const std::string &modulePath, bool bRegister);
void PrintUsage(FILE *stream);
void PrintConvertHelp(FILE *stream);
void PrintSyncHelp(FILE *stream);
void PrintConvertOptions(FILE *stream);
// The options of the command (convert or sync) from the option table.
void PrintOptions(FILE *stream, ECommand eCommand);
