/*
 * Turns the host's tags into name and value pairs. The table of field names drives the loop, so
 * the output follows the table's order and keys it does not know are left out.
 */
#include "host/encoders/vorbis_comment_fields.h"

#include "host/tags/tag_field_names.h"

CVorbisCommentFields VorbisCommentFields(const CTagSet &tags)
{
    CVorbisCommentFields fields;
    for (const CTagFieldName &field : TagFieldNames()) {
        const auto found = tags.texts.find(field.pszKey);
        if (found == tags.texts.end()) {
            continue;
        }
        const std::string &value = found->second;
        const size_t slash = value.find('/');
        // Splits at the first slash, and only for fields with a total key; other values keep their
        // slashes.
        if (field.pszTotalKey != nullptr && slash != std::string::npos) {
            fields.emplace_back(field.pszPropertyKey, value.substr(0, slash));
            fields.emplace_back(field.pszTotalKey, value.substr(slash + 1));
        } else {
            fields.emplace_back(field.pszPropertyKey, value);
        }
    }
    return fields;
}
