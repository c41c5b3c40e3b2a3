// The settings fingerprints the sync record keeps with each file: the options
// that shape an output, as text, so that a sync with other settings makes the
// outputs they change again and leaves the others alone. Options that change
// only how a run goes (-j, --json, --shard, --delete, ...) are not in it.
#pragma once

#include <string>

#include "host/options/convert_options.h"
#include "host/sync/source_kind.h"

// The fingerprint of an audio source's output: the conversion's options and
// the naming, and what only some sources depend on: --lossy-source for a lossy
// source going to another lossy format, --reencode for one in that format.
// bPortable: the names are made portable (asked, or the output folder is on FAT).
std::string AudioSettings(const CConvertOptions &options, bool bPortable, const COutputFormat &format,
                          const CSourceKind &kind);

// The fingerprint of a file copied with --copy: only the naming.
std::string CopySettings(const CConvertOptions &options, bool bPortable);
