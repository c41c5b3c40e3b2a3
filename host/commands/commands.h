// The commands of quarnel; each returns the process exit code.
#pragma once

#include <string>

#include "host/cli/command_line.h"

int RunConvertCommand(const CConvertOptions &options);
int RunInfoCommand(const CInfoOptions &options);
int RunFormatsCommand(bool bJson);
// bRegister: DllRegisterServer, else DllUnregisterServer, of the given module or the one quarnel finds.
int RunRegisterCommand(const std::string &modulePath, bool bRegister);
void PrintUsage(FILE *stream);
void PrintConvertHelp(FILE *stream);
void PrintConvertOptions(FILE *stream);
