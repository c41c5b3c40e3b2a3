/*
 * Judges encoded audio files by running command-line tools on them or by opening them with
 * libsndfile and TagLib. MakeTones supplies PCM to encode; DecodeWithTool turns an encoded file
 * into a WAVE file and hands that to ReadAudioFile, and SignalToNoise compares the resulting
 * doubles with a reference. The other functions pick their answer out of the text a checker or
 * probe prints, or out of the stored tag itself. No state is kept between calls, and a file that
 * cannot be opened or decoded comes back as an empty Decoded.
 */
#include "tests/bundled/bundled_check.h"

#include <sndfile.h>
#include <taglib/mp4file.h>

#include <cmath>
#include <sstream>

#include "tests/writers/flac_check.h"

std::vector<BYTE> MakeTones(UINT nFrames, UINT nRate, UINT nBits)
{
    std::vector<BYTE> pcm;
    const double dScale = nBits == 24 ? 8388607.0 : 32767.0;
    const double dAmplitude = std::pow(10.0, -9.0 / 20.0);
    for (UINT i = 0; i < nFrames; ++i) {
        const double t = static_cast<double>(i) / nRate;
        const double left = dAmplitude * std::sin(2 * M_PI * 440.0 * t);
        // The phase of 0.5 rad makes the channels differ from the first frame on: at 16 bits that
        // frame is 0 on the left and 5574 on the right, stored as 00 00 C6 15.
        const double right = dAmplitude * std::sin(2 * M_PI * 1234.0 * t + 0.5);
        for (double value : {left, right}) {
            const auto n = static_cast<int32_t>(std::lround(value * dScale));
            for (UINT b = 0; b < nBits / 8; ++b) {
                // Shifting the unsigned copy yields the two's complement bytes, lowest first, so
                // -2 at 16 bits becomes FE FF.
                pcm.push_back(static_cast<BYTE>((static_cast<uint32_t>(n) >> (8 * b)) & 0xFF));
            }
        }
    }
    return pcm;
}

Decoded ReadAudioFile(const std::string &path)
{
    Decoded decoded;
    SF_INFO info{};
    SNDFILE *pFile = sf_open(path.c_str(), SFM_READ, &info);
    if (pFile == nullptr) {
        return decoded;
    }
    decoded.nRate = info.samplerate;
    decoded.nChannels = info.channels;
    decoded.samples.resize(static_cast<size_t>(info.frames) * static_cast<size_t>(info.channels));
    // The buffer is first sized by the header's frame count, then cut to the frames really read,
    // so a short file leaves no zero samples at its end.
    decoded.samples.resize(static_cast<size_t>(sf_readf_double(pFile, decoded.samples.data(), info.frames)) *
                           static_cast<size_t>(info.channels));
    sf_close(pFile);
    return decoded;
}

Decoded DecodeWithTool(const std::string &path, Container container, const std::string &scratchWav)
{
    const std::string command =
        container == Container::Opus
            ? "opusdec --quiet --rate 44100 " + QuoteForShell(path) + " " + QuoteForShell(scratchWav)
            : "ffmpeg -v error -y -i " + QuoteForShell(path) + " -c:a pcm_s24le " + QuoteForShell(scratchWav);
    if (RunCommand(command + " 2>&1") != 0) {
        return {};
    }
    return ReadAudioFile(scratchWav);
}

double SignalToNoise(const Decoded &reference, const Decoded &decoded, size_t nOffset)
{
    const size_t nChannels = static_cast<size_t>(reference.nChannels);
    // The inner min keeps the unsigned subtraction from wrapping: 100 decoded frames with an
    // offset of 312 give 0 frames to compare, not a huge count. Both inputs need the same channel
    // count, as the reference's indexes both.
    const size_t nFrames = std::min(reference.Frames(), decoded.Frames() - std::min(decoded.Frames(), nOffset));
    double dSignal = 0;
    double dNoise = 0;
    for (size_t i = 0; i < nFrames * nChannels; ++i) {
        const double dRef = reference.samples[i];
        const double dError = decoded.samples[i + nOffset * nChannels] - dRef;
        dSignal += dRef * dRef;
        dNoise += dError * dError;
    }
    // The floor on the noise keeps the ratio finite when both signals are identical.
    return 10.0 * std::log10(dSignal / std::max(dNoise, 1e-30));
}

bool CheckerIsClean(const std::string &path, Container container, std::string *pReport)
{
    const std::string quoted = QuoteForShell(path);
    std::string output;
    int status = 0;
    if (container == Container::Vorbis || container == Container::Opus) {
        status = RunCommand((container == Container::Vorbis ? "ogginfo " : "opusinfo ") + quoted + " 2>&1", &output);
        // The text is searched as well as the exit status, so a warning printed by a run that ends
        // with 0 still counts.
        const bool bWarned = output.find("WARNING") != std::string::npos || output.find("ERROR") != std::string::npos;
        *pReport = output;
        return status == 0 && !bWarned;
    }
    // The order of redirections matters: stderr takes over the captured stdout first, then the
    // stream listing is dropped, so only messages remain.
    status = RunCommand("ffprobe -v warning -show_streams " + quoted + " 2>&1 >/dev/null", &output);
    *pReport = output;
    // An ADTS stream has no duration field: ffprobe always says it estimates one.
    std::istringstream lines(output);
    std::string line;
    std::string remarks;
    while (std::getline(lines, line)) {
        if (container != Container::Adts || line.find("Estimating duration from bitrate") == std::string::npos) {
            remarks += line + "\n";
        }
    }
    output = remarks;
    return status == 0 && output.empty();
}

std::string ProbeTag(const std::string &path, const std::string &key)
{
    std::string output;
    RunCommand("ffprobe -v error -show_entries format_tags:stream_tags -of default=noprint_wrappers=1 " +
                   QuoteForShell(path),
               &output);
    std::istringstream lines(output);
    std::string line;
    // The closing "=" keeps a key from matching a longer one that starts alike.
    const std::string prefix = "TAG:" + key + "=";
    while (std::getline(lines, line)) {
        if (line.compare(0, prefix.size(), prefix) == 0) {
            return line.substr(prefix.size());
        }
    }
    return {};
}

std::string StoredFileId(const std::string &path, Container container)
{
    if (container != Container::Mp4) {
        return ProbeTag(path, "QUARNEL_FILE_ID");
    }
    const TagLib::MP4::File file(path.c_str(), false);
    const char *pszKey = "----:com.quarnel:QUARNEL_FILE_ID";
    if (!file.isValid() || !file.tag()->contains(pszKey)) {
        return {};
    }
    return file.tag()->item(pszKey).toStringList().toString().to8Bit(true);
}

double ProbeDuration(const std::string &path)
{
    std::string output;
    RunCommand("ffprobe -v error -select_streams a:0 -show_entries format=duration -of csv=p=0 " + QuoteForShell(path),
               &output);
    return output.empty() ? -1.0 : std::stod(output);
}
