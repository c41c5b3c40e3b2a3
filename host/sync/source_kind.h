// What sync tells of an audio source before deciding what to make of it: the
// format its content is (among those quarnel writes), whether that is a lossy
// one, and whether, in the output format already, it may go to DST as it is.
#pragma once

#include <qrt/wintypes.h>

#include <string>

#include "host/options/convert_options.h"
#include "host/options/output_formats.h"

struct CSourceKind {
    const COutputFormat *pContent = nullptr; // the format the content is; null for one quarnel does not write
    bool bLossy = false;                     // MP3, Ogg Vorbis, Opus or AAC
};

// A lossy output format: one set by a bit rate or a quality.
bool IsLossyFormat(const COutputFormat &format);

// From the source's first bytes (and, for MP4, TagLib's reading of its codec:
// ALAC is not the AAC the m4a format writes).
CSourceKind ReadSourceKind(const std::string &path);

// True when the source's content is the kind of file the output format writes.
bool IsInFormat(const CSourceKind &kind, const COutputFormat &format);

// True when a source in the output format would come out as it is: without
// --reencode, no gain asked, its rate, channel count and (for lossless
// formats) width the ones the conversion would keep, and, when tags are to
// change, a container quarnel writes tags into itself. Reads the source's
// shape; false when it cannot be read (the conversion then says why).
bool CopiesAsItIs(const std::string &path, const CSourceKind &kind, const COutputFormat &format,
                  const CConvertOptions &options);
