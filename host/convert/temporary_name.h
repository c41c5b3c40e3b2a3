// Names of the hidden temporary files quarnel writes beside its outputs:
// ".STEM.quarnel-PID-TAG.EXT". The process id lets a later run tell its own
// leftovers (of a process killed outright) from files of a run still going.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>

// The longest temporary name: within NAME_MAX, and short enough that a
// directory-descriptor path to it stays within the converter's 260 characters.
constexpr size_t kMaxTemporaryNameBytes = 200;

// The temporary name for an output file name, always valid UTF-8: bytes of
// the name that are not UTF-8 become '_' (the output keeps them), and the stem
// is shortened on a character boundary so that the name fits kMaxTemporaryNameBytes.
std::string TemporaryName(const std::string &outputName, pid_t pid, uint32_t tag);

// Whether the name has the form TemporaryName gives; *pPid receives the process id.
bool ParseTemporaryName(const std::string &name, pid_t *pPid);

// Removes, from the folder open as dirFd, the temporary files of this user
// whose process no longer exists.
void RemoveStaleTemporaries(int dirFd);
