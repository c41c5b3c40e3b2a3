// The metadata of one conversion: the input's tags (TagLib, or libsndfile's
// strings for what TagLib cannot read), changed by --tag and --no-tags, handed
// to the converter as its property source.
#pragma once

#include <quarnel/components.h>

#include <string>
#include <utility>
#include <vector>

#include "host/options/convert_options.h"
#include "host/input/input_file.h"
#include "host/tags/tag_set.h"

// The tags the output gets, read from the open input (named name; "-" for
// standard input). fallback: the input's strings as its audio reader reads them.
CTagSet ConversionTags(CInputFile &input, const std::string &name,
                       const std::vector<std::pair<std::string, std::string>> &fallback, const CConvertOptions &options);

// A property source holding the tags (one reference to the caller). E_INVALIDARG
// with badKey set when a text is not valid UTF-8.
HRESULT CreateTagPropertySource(const CTagSet &tags, ITagProperties **ppSource, std::string &badKey);
