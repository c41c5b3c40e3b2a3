/*
 * Runs ffmpeg and the mutagen script through the shell to make tagged audio files and to get tags
 * back as JSON. MakeTaggedLibraryFile joins its steps with && so that a failed one stops the rest:
 * draw the back cover, encode the tone without tags, then let the script write tags and both
 * pictures. The two reading functions share ToolJson, which parses the script's standard output.
 */
#include "tag_tool.h"

#include <gtest/gtest.h>

#include <map>

#include "metadata_files.h"
#include "quarnel_process.h"

namespace {

// The Debian interpreter, which python3-mutagen is installed for.
constexpr char kPython[] = "/usr/bin/python3 ";

std::string Tool() { return kPython + ShellQuote(std::string(QUARNEL_TEST_TOOLS) + "/mutagen_tags.py"); }

nlohmann::json ToolJson(const std::string &arguments, const std::string &folder)
{
    const CQuarnelRun run = RunShell(Tool() + " " + arguments, folder);
    EXPECT_EQ(run.nExitCode, 0) << run.err;
    // Exceptions are turned off, so output that is not JSON gives a discarded value instead of
    // ending the test by a throw.
    return nlohmann::json::parse(run.out, nullptr, false);
}

} // namespace

std::string MakeTaggedLibraryFile(const std::string &folder, const std::string &kind, const std::string &name)
{
    // Both mp3 kinds encode alike; the script receives the kind and tells them apart. A kind
    // missing from this map makes at() throw std::out_of_range.
    static const std::map<std::string, std::string> codecs = {
        {"flac", "flac"}, {"ogg", "libvorbis"}, {"mp3v3", "libmp3lame"}, {"mp3v4", "libmp3lame"}, {"m4a", "aac"}};
    const std::string tone = MakeTone(folder, ".tone.wav");
    const std::string front = MakeCover(folder);
    const std::string back = folder + "/back.jpg";
    const std::string path = folder + "/" + name;
    const std::string commands = "ffmpeg -v error -y -f lavfi -i color=c=0xcc3366:s=16x16 -frames:v 1 " +
                                 ShellQuote(back) + " && ffmpeg -v error -y -i " + ShellQuote(tone) +
                                 " -map_metadata -1 -fflags +bitexact -flags +bitexact -c:a " + codecs.at(kind) + " " +
                                 ShellQuote(path) + " && " + Tool() + " write " + kind + " " + ShellQuote(path) + " " +
                                 ShellQuote(front) + " " + ShellQuote(back);
    const CQuarnelRun run = RunShell(commands, folder);
    EXPECT_EQ(run.nExitCode, 0) << run.err;
    return run.nExitCode == 0 ? name : std::string();
}

nlohmann::json TaggedLibraryFields(const std::string &folder) { return ToolJson("fields", folder); }

nlohmann::json ReadTagsWithMutagen(const std::string &path, const std::string &folder)
{
    return ToolJson("read " + ShellQuote(path), folder);
}
