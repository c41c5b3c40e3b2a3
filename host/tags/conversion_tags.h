// The metadata of one conversion: the input's tags (TagLib, or the audio
// reader's strings for what TagLib cannot read), changed by --tag and
// --no-tags, and the part of them handed to the converter as its property source.
#pragma once

#include <quarnel/components.h>

#include <string>
#include <utility>
#include <vector>

#include "host/options/convert_options.h"
#include "host/input/input_file.h"
#include "host/tags/tag_set.h"

// The tags the output gets, read from the open input (named name; "-" for
// standard input). fallback: the input's strings as its audio reader reads
// them, under --tag keys or the container's own names.
CTagSet ConversionTags(CInputFile &input, const std::string &name,
                       const std::vector<std::pair<std::string, std::string>> &fallback,
                       const CConvertOptions &options);

// The name of a field (or "picture description") whose text is not valid
// UTF-8; empty when every text is.
std::string FieldNotUtf8(const CTagSet &tags);

// A property source for the converter's tag step (one reference to the
// caller): the first value of each field the tag components take, and the
// front cover (else the first picture). E_INVALIDARG when a text is not
// valid UTF-8 (FieldNotUtf8 finds it first).
HRESULT CreateTagPropertySource(const CTagSet &tags, ITagProperties **ppSource);
