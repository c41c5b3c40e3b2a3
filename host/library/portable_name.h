// --portable-names: names that FAT, exFAT and NTFS accept, for players and
// memory cards. Characters those file systems refuse (\ : * ? " < > |,
// control characters) become '_'; trailing dots and spaces, which Windows
// drops, are removed; a reserved device name (CON, PRN, AUX, NUL, COM1-9,
// LPT1-9, in any case, with or without an extension) gets a '_' after it.
#pragma once

#include <string>
#include <string_view>

// One file or folder name (no '/'). An empty result becomes "_".
std::string PortableName(std::string_view name);

// Each '/'-separated name of a relative path made portable (empty names left out).
std::string PortablePath(std::string_view relativePath);

// True when the folder, or the nearest folder above it that exists, is on a
// FAT (vfat, msdos) or exFAT file system, where portable names are the default.
bool IsOnFatFileSystem(const std::string &folder);
