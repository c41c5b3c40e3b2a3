// What --name makes an output's path from: the tags the output gets (the
// input's, changed by --tag and --no-tags) and the input's path below its root.
#pragma once

#include <string>

#include "host/library/name_fields.h"
#include "host/options/convert_options.h"

// An input whose tags cannot be read is named by its path alone (each field its default).
CNameSource NameSourceOf(const std::string &path, const std::string &relative, const CConvertOptions &options);
