// Runs the built quarnel binary with a private registry and captures what it prints.
#pragma once

#include <string>
#include <vector>

struct CQuarnelRun {
    int nExitCode = -1;
    std::string out;
    std::string err;
};

// Runs quarnel with args in folder (its private registry lives there); stdinPath,
// when given, becomes its standard input (otherwise /dev/null).
CQuarnelRun RunQuarnel(const std::vector<std::string> &args, const std::string &folder,
                       const std::string &stdinPath = {});

// Runs a shell command line; returns its exit code and stdout.
CQuarnelRun RunShell(const std::string &commandLine, const std::string &folder);

// Single-quotes text for the shell.
std::string ShellQuote(const std::string &text);
