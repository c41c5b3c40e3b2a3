// --files-from FILE: the inputs listed in a file, or on standard input for
// "-". Names are separated by NUL bytes (-0, as find -print0 writes them) or
// by line ends (a CR before the line end is dropped; blank lines are skipped).
// The names are returned as written; what they are relative to is the caller's.
#pragma once

#include <string>
#include <vector>

// False with the reason in error (naming the list) when it cannot be read,
// or when a line-separated list holds a NUL byte.
bool ReadFileList(const std::string &path, bool bNulSeparated, std::vector<std::string> &names, std::string &error);
