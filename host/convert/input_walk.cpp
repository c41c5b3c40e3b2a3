/*
 * Turns folder inputs into a sorted list of files and decides whether a single file is worth
 * converting. The walk marks only links it cannot use and opens no file to test for audio; that is
 * left to SkipReasonOfFile, which takes one path at a time.
 */
#include "host/convert/input_walk.h"

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>

#include "host/convert/audio_claim.h"
#include "host/input/input_file.h"
#include "host/input/open_audio.h"

namespace {

namespace fs = std::filesystem;

bool IsAudioFile(const std::string &path)
{
    CInputFile file;
    std::string ignored;
    return file.Open(path) && OpenAudioReader(file, &ignored) != nullptr;
}

} // namespace

std::optional<CFolderIdentity> CFolderIdentity::Of(const std::string &path)
{
    struct stat info {};
    if (stat(path.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) {
        return std::nullopt;
    }
    return CFolderIdentity{info.st_dev, info.st_ino};
}

void WalkFolder(const std::string &folder, const std::string &prefix, const std::optional<CFolderIdentity> &excluded,
                std::vector<CFoundFile> &found)
{
    std::vector<CFoundFile> files;
    std::error_code error;
    for (fs::recursive_directory_iterator it(folder, fs::directory_options::skip_permission_denied, error), end;
         !error && it != end; it.increment(error)) {
        const fs::directory_entry &entry = *it;
        std::error_code statError;
        // With prefix "music", a file x/1.flac below folder becomes "music/x/1.flac"; with an
        // empty prefix it stays "x/1.flac".
        const std::string relative = (fs::path(prefix) / entry.path().lexically_relative(folder)).generic_string();
        const std::string path = entry.path().string();
        const bool bLink = entry.is_symlink(statError);
        // Links come first because the directory and regular-file tests below follow them. The
        // next branch reads the error this is_directory call leaves when the target cannot be
        // reached.
        if (bLink && fs::is_directory(entry.path(), statError)) {
            files.push_back({path, relative, "a link to a folder, not followed"});
        } else if (bLink && statError) {
            files.push_back({path, relative, "a link that leads nowhere"});
        } else if (entry.is_directory(statError) && excluded && CFolderIdentity::Of(path) == excluded) {
            // Without this the iterator would descend into the excluded folder on its next step.
            it.disable_recursion_pending();
        } else if (entry.is_regular_file(statError)) {
            files.push_back({path, relative, ""});
        }
    }
    // Directory order is unspecified, so sorting makes runs repeatable. Only this folder's files
    // are sorted, which leaves those already in found in place.
    std::sort(files.begin(), files.end(), [](const CFoundFile &a, const CFoundFile &b) { return a.input < b.input; });
    found.insert(found.end(), files.begin(), files.end());
}

std::string FolderInputName(const std::string &folder)
{
    std::error_code error;
    fs::path path = fs::absolute(folder, error).lexically_normal();
    // A path such as "music/" normalizes with an empty last name; its parent is "music". The root
    // still has no name after this and becomes "_".
    if (!path.has_filename()) {
        path = path.parent_path();
    }
    const std::string name = path.filename().string();
    return name.empty() ? "_" : name;
}

std::string SkipReasonOfFile(const std::string &path)
{
    const bool bAudio = HasAudioExtension(path) || IsAudioFile(path) || ContentClaimsAudio(path);
    return bAudio ? std::string() : "not an audio file";
}
