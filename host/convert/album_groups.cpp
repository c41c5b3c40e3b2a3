/*
 * Sorts the conversions of a plan that will run into albums, matching them by a text key built
 * from the input's folder or its album tags. One pass over the plan fills both tables of the
 * result, so albums are numbered in the order they first appear.
 */
#include "host/convert/album_groups.h"

#include <filesystem>
#include <map>
#include <string>

#include "host/input/input_file.h"
#include "host/tags/tag_reader.h"

namespace {

std::string FolderKey(const std::string &input)
{
    return std::filesystem::absolute(std::filesystem::path(input)).lexically_normal().parent_path().string();
}

// The album and album artist tags; empty when the input has no album tag.
std::string TagKey(const std::string &input)
{
    CInputFile file;
    CTagSet tags;
    if (input == "-" || !file.Open(input) || !ReadInputTags(file, input, tags) || !tags.Has("ALBUM")) {
        return {};
    }
    // The line break keeps the two tags apart, and it makes the key non-empty even without an
    // album artist.
    return tags.First("ALBUMARTIST") + '\n' + tags.First("ALBUM");
}

} // namespace

CAlbumGroups GroupAlbums(const CConversionPlan &plan, EAlbumBy by)
{
    CAlbumGroups groups;
    groups.albumOf.resize(plan.conversions.size());
    std::map<std::string, size_t> albumOfKey;
    for (size_t i = 0; i < plan.conversions.size(); ++i) {
        const CPlannedConversion &conversion = plan.conversions[i];
        if (!conversion.skipReason.empty() || !conversion.error.empty()) {
            continue;
        }
        const std::string key = by == EAlbumBy::Folder ? FolderKey(conversion.input) : TagKey(conversion.input);
        // An empty key is not looked up or stored, so each such input starts an album of its own.
        const auto found = key.empty() ? albumOfKey.end() : albumOfKey.find(key);
        const size_t nAlbum = found != albumOfKey.end() ? found->second : groups.members.size();
        if (found == albumOfKey.end()) {
            groups.members.emplace_back();
            if (!key.empty()) {
                albumOfKey.emplace(key, nAlbum);
            }
        }
        groups.members[nAlbum].push_back(i);
        groups.albumOf[i] = nAlbum;
    }
    return groups;
}
