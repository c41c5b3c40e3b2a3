/*
 * Maps a format row to its libsndfile container and sorts a tag set into what that container
 * stores and what it drops. CSndfileCore decides which fields are stored, and the losses are
 * appended to leftOut as phrases for a message; entries already there stay.
 */
#include "host/encoders/sndfile_tags.h"

#include "host/options/output_formats.h"

SndfileContainer SndfileContainerOf(const COutputFormat &format)
{
    switch (format.FormatCode()) {
    case kFormatCodeHostRf64: return SndfileContainer::Rf64;
    case kFormatCodeHostW64: return SndfileContainer::W64;
    case kFormatCodeHostAiff: return SndfileContainer::Aiff;
    case kFormatCodeHostCaf: return SndfileContainer::Caf;
    // Any format code not listed above counts as WAV.
    default: return SndfileContainer::Wav;
    }
}

CCodecTags SndfileTagsOf(const COutputFormat &format, const CTagSet &tags, std::vector<std::string> &leftOut)
{
    const SndfileContainer eContainer = SndfileContainerOf(format);
    CCodecTags stored;
    std::vector<std::string> refused;
    std::vector<std::string> oneValue;
    for (const auto &[name, values] : tags.fields) {
        if (!CSndfileCore::StoresComment(eContainer, name)) {
            refused.push_back(name);
            continue;
        }
        // Relies on every field having at least one value, since front() of an empty list is
        // undefined. A field with values A and B stores A, and its name is noted below.
        stored.comments.emplace_back(name, values.front());
        if (values.size() > 1) {
            oneValue.push_back(name);
        }
    }
    const std::string output = std::string(format.pszName) + " output";
    // One phrase covers everything here, in place of a list of each refused field.
    if (!CSndfileCore::StoresComments(eContainer) && !tags.Empty()) {
        leftOut.push_back("every field and picture (" + output + " holds none of them)");
        return stored;
    }
    if (!refused.empty()) {
        leftOut.push_back("the fields " + JoinedList(refused, " and ") + " (not fields " + output + " holds)");
    }
    if (!oneValue.empty()) {
        leftOut.push_back("the further values of " + JoinedList(oneValue, " and ") + " (" + output +
                          " holds one of each)");
    }
    if (!tags.pictures.empty()) {
        leftOut.push_back("the pictures (" + output + " holds none)");
    }
    return stored;
}
