/*
 * Runs command-line tools in a shell and parses their text to check FLAC files, and makes the test
 * PCM and descriptor counts. Paths pass through QuoteForShell into a command, and RunCommand
 * returns its exit status and stdout. The parsing functions ignore that status, so a failed tool
 * shows as empty or default results.
 */
#include "tests/writers/flac_check.h"

#include "tests/support/pcm_data.h"

#include <dirent.h>
#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>

int RunCommand(const std::string &command, std::string *pOutput)
{
    FILE *pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) {
        return -1;
    }
    std::string output;
    std::array<char, 4096> buffer{};
    size_t cb = 0;
    // Reading to the end before pclose keeps a command with much output from blocking on a full
    // pipe.
    while ((cb = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0) {
        output.append(buffer.data(), cb);
    }
    const int status = pclose(pipe);
    if (pOutput != nullptr) {
        *pOutput = output;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string QuoteForShell(const std::string &text)
{
    std::string quoted = "'";
    for (char c : text) {
        // A quote closes the string, adds an escaped quote and reopens it: it's becomes 'it'\''s'.
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    }
    return quoted + "'";
}

bool FlacTestPasses(const std::string &path) { return RunCommand("flac -t -s " + QuoteForShell(path) + " 2>&1") == 0; }

FlacStreamInfo ReadStreamInfo(const std::string &path)
{
    std::string output;
    // The output holds bare values in option order, so the options must match the extraction order
    // below.
    RunCommand("metaflac --show-total-samples --show-sample-rate --show-channels --show-bps --show-md5sum " +
                   QuoteForShell(path),
               &output);
    FlacStreamInfo info;
    std::istringstream lines(output);
    lines >> info.nTotalSamples >> info.nSampleRate >> info.nChannels >> info.nBits >> info.md5;
    return info;
}

std::vector<FlacBlockEntry> ListMetadataBlocks(const std::string &path)
{
    std::string output;
    RunCommand("metaflac --list " + QuoteForShell(path), &output);
    std::vector<FlacBlockEntry> blocks;
    std::istringstream lines(output);
    std::string line;
    while (std::getline(lines, line)) {
        const auto at = line.find_first_not_of(' ');
        if (at == std::string::npos) {
            continue;
        }
        line.erase(0, at);
        if (line.rfind("type: ", 0) == 0) {
            // A line such as "type: 1 (PADDING)" yields PADDING; a later length line fills the
            // same entry.
            const auto open = line.find('(');
            const auto close = line.find(')');
            blocks.push_back({line.substr(open + 1, close - open - 1), 0});
        } else if (line.rfind("length: ", 0) == 0 && !blocks.empty()) {
            blocks.back().cbLength = static_cast<uint32_t>(std::stoul(line.substr(8)));
        }
    }
    return blocks;
}

std::string Md5OfBytes(const std::vector<uint8_t> &bytes, const std::string &scratchPath)
{
    {
        // The inner scope closes the file, so all bytes are flushed before md5sum reads it.
        std::ofstream out(scratchPath, std::ios::binary);
        out.write(reinterpret_cast<const char *>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    std::string output;
    RunCommand("md5sum " + QuoteForShell(scratchPath), &output);
    return output.substr(0, output.find(' '));
}

std::vector<BYTE> PcmWithExtremes(UINT nFrames, UINT nChannels, UINT nBits, UINT nSeed)
{
    std::vector<int32_t> samples = PcmSamples(MakePcm(nFrames, nChannels, nBits, nSeed), nBits);
    // For 16 bits nMax is 32767, so the PCM starts with -32768, 32767, -1, 0, 1, -32768.
    const int32_t nMax = (1 << (nBits - 1)) - 1;
    const int32_t extremes[] = {-nMax - 1, nMax, -1, 0, 1, -nMax - 1};
    for (size_t i = 0; i < std::size(extremes) && i < samples.size(); ++i) {
        samples[i] = extremes[i];
    }
    return PcmBytes(samples, nBits);
}

int CountOpenDescriptors()
{
    // The count includes the . and .. entries and opendir's own descriptor, so compare only
    // differences between calls.
    int n = 0;
    DIR *dir = opendir("/proc/self/fd");
    while (readdir(dir) != nullptr) {
        ++n;
    }
    closedir(dir);
    return n;
}
