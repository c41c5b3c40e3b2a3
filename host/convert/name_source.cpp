/*
 * Gathers the path and tags from which an output's name is made, using the tags the output will
 * carry rather than the input's own.
 */
#include "host/convert/name_source.h"

#include "host/input/input_file.h"
#include "host/tags/conversion_tags.h"
#include "host/tags/tag_keys.h"

CNameSource NameSourceOf(const std::string &path, const std::string &relative, const CConvertOptions &options)
{
    CNameSource source;
    source.relativePath = relative;
    CInputFile input;
    CTagSet tags;
    if (input.Open(path)) {
        tags = ConversionTags(input, path, {}, options);
    } else {
        // With no file to read, the --tag values alone still fill their fields.
        for (const CTagArgument &tag : options.tags) {
            tags.Add(FieldNameOfKey(tag.key), tag.value);
        }
    }
    for (const auto &[name, values] : tags.fields) {
        for (const std::string &value : values) {
            source.tags.emplace(name, value);
        }
    }
    return source;
}
