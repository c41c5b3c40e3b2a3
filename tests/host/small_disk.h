// A disk that fills: a small tmpfs of its own, mounted in a private mount
// namespace (as root, or through a user namespace without root), for the
// end-to-end tests of a full disk.
#pragma once

#include <optional>
#include <string>

#include "quarnel_process.h"

// Runs script in folder with folder/small a tmpfs of size bytes (a size as
// mount takes it: 64k, 1m); when the script has ended, what small holds is
// copied to folder/small.after (the tmpfs goes with the namespace). Returns
// the script's run, or nullopt when this machine gives no private mount
// namespace with a tmpfs; *pWhy then says why.
std::optional<CQuarnelRun> RunOnSmallDisk(const std::string &folder, const std::string &size, const std::string &script,
                                          std::string *pWhy);
