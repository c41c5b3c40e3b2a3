// The whole conversion as a user runs it: the quarnel process against ffmpeg
// and flac on the same input files, in interleaved runs, medians compared.
// Prints each ratio beside its target, and quarnel's peak resident memory;
// also what --replaygain track costs over the same conversion. FLAC output is
// encoded on every core the process may use: it is measured so and confined,
// with flac, to two cores.
#include <fcntl.h>
#include <sched.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench/support/bench_measure.h"
#include "bench/support/bench_process.h"

namespace {

namespace fs = std::filesystem;

// Odd, so each median is a value that was really measured: index 2 of the five sorted ones.
constexpr int kRuns = 5;

// Writes the low nBytes bytes (at most 4), lowest first, whatever the host's byte order: 44100, or
// 0xAC44, in two bytes gives 44 AC.
void PutLe(std::ofstream &out, uint32_t value, int nBytes)
{
    for (int i = 0; i < nBytes; ++i) {
        out.put(static_cast<char>((value >> (8 * i)) & 0xFF));
    }
}

// A PCM WAVE file of tones (a different pitch per channel) with a little noise,
// so that the FLAC encoders have real work; extensible header beyond 16 bits or 2 channels.
void WriteTone(const fs::path &path, int nRate, int nChannels, int nBits, int nSeconds)
{
    const bool bExtensible = nBits > 16 || nChannels > 2;
    // Bytes per frame: 2 * 16 / 8 = 4 for the stereo input, 6 * 24 / 8 = 18 for the surround one.
    const uint32_t nBlockAlign = static_cast<uint32_t>(nChannels * nBits / 8);
    const uint64_t nFrames = static_cast<uint64_t>(nRate) * static_cast<uint64_t>(nSeconds);
    // The product is made in 64 bits, but a WAVE size field holds 32. The larger input, 96000 *
    // 600 * 18 = 1,036,800,000 bytes, fits.
    const auto cbData = static_cast<uint32_t>(nFrames * nBlockAlign);
    const uint32_t cbFmt = bExtensible ? 40 : 16;
    std::ofstream out(path, std::ios::binary);
    out.write("RIFF", 4);
    // Counts everything after this field: the WAVE tag, two chunk headers, the format body and the
    // samples, so 36 + cbData in the plain form.
    PutLe(out, 4 + 8 + cbFmt + 8 + cbData, 4);
    out.write("WAVEfmt ", 8);
    PutLe(out, cbFmt, 4);
    PutLe(out, bExtensible ? 0xFFFE : 1, 2);
    PutLe(out, static_cast<uint32_t>(nChannels), 2);
    PutLe(out, static_cast<uint32_t>(nRate), 4);
    PutLe(out, static_cast<uint32_t>(nRate) * nBlockAlign, 4);
    PutLe(out, nBlockAlign, 2);
    PutLe(out, static_cast<uint32_t>(nBits), 2);
    if (bExtensible) {
        static const unsigned char kPcm[16] = {1, 0, 0, 0, 0, 0, 0x10, 0, 0x80, 0, 0, 0xAA, 0, 0x38, 0x9B, 0x71};
        // 22 counts the three fields that follow, 2 + 4 + 16 bytes; with this length field they
        // bring the format body from 16 to 40.
        PutLe(out, 22, 2);
        PutLe(out, static_cast<uint32_t>(nBits), 2);
        PutLe(out, nChannels == 6 ? 0x3F : 0x3, 4);
        out.write(reinterpret_cast<const char *>(kPcm), 16);
    }
    out.write("data", 4);
    PutLe(out, cbData, 4);
    std::vector<char> buffer;
    // The tone peaks at 0.4 of full scale, 13107 for 16 bits, which leaves room for the noise
    // without overflow.
    const double dScale = std::ldexp(0.4, nBits - 1);
    // A fixed seed gives the same samples every time, so results of separate benchmark runs stay
    // comparable.
    uint32_t noise = 12345;
    const uint64_t nBlockFrames = 65536;
    for (uint64_t first = 0; first < nFrames; first += nBlockFrames) {
        // Only one block is in memory at a time. The last takes what remains: 29,696 of the stereo
        // input's 28,800,000 frames.
        const uint64_t n = std::min(nBlockFrames, nFrames - first);
        buffer.resize(n * nBlockAlign);
        char *p = buffer.data();
        for (uint64_t i = first; i < first + n; ++i) {
            for (int c = 0; c < nChannels; ++c) {
                noise = noise * 1664525u + 1013904223u;
                // The index i counts from the start of the file, not of the block, so the phase
                // runs on across block borders. Channel 0 gets 220 Hz, channel 1 440 Hz.
                const double dPhase = 2.0 * M_PI * 220.0 * (c + 1) * static_cast<double>(i) / nRate;
                // The top four bits of the generator give 0 to 15, moved here to -8 to 7.
                const auto v = static_cast<int32_t>(dScale * std::sin(dPhase)) + static_cast<int32_t>(noise >> 28) - 8;
                for (int b = 0; b < nBits / 8; ++b) {
                    *p++ = static_cast<char>((static_cast<uint32_t>(v) >> (8 * b)) & 0xFF);
                }
            }
        }
        out.write(buffer.data(), static_cast<std::streamsize>(buffer.size()));
    }
}

struct CComparison {
    const char *pszName;
    std::vector<std::string> ours;
    std::vector<std::string> peer;
};

struct CMedians {
    double dOurWall, dOurCpu, dPeerWall, dPeerCpu;
    long lOurPeakKiB;
};

// Runs ours and the peer one after the other, kRuns times, after one warm-up of each.
CMedians Compare(const CComparison &c)
{
    // These results are dropped: the first pass brings programs and input into the page cache, a
    // cost that would distort the timed runs.
    Run(c.ours);
    Run(c.peer);
    std::vector<double> ourWall, ourCpu, peerWall, peerCpu;
    long lPeak = 0;
    for (int i = 0; i < kRuns; ++i) {
        // Alternating the two spreads a slow drift in machine load over both sides.
        const CRunCost ours = Run(c.ours);
        const CRunCost peer = Run(c.peer);
        ourWall.push_back(ours.dWall);
        ourCpu.push_back(ours.dCpu);
        peerWall.push_back(peer.dWall);
        peerCpu.push_back(peer.dCpu);
        // Memory keeps its highest value over the timed runs, not a median, since it is held
        // against a ceiling.
        lPeak = std::max(lPeak, ours.lPeakKiB);
    }
    return {Median(ourWall), Median(ourCpu), Median(peerWall), Median(peerCpu), lPeak};
}

// The cores this process may run on.
unsigned CoreCount()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    return sched_getaffinity(0, sizeof set, &set) == 0 ? static_cast<unsigned>(CPU_COUNT(&set)) : 1u;
}

// The command confined to the first two cores this process may run on (taskset).
std::vector<std::string> OnTwoCores(const std::vector<std::string> &args)
{
    cpu_set_t set;
    CPU_ZERO(&set);
    sched_getaffinity(0, sizeof set, &set);
    std::string cpus;
    for (int cpu = 0, nFound = 0; cpu < CPU_SETSIZE && nFound < 2; ++cpu) {
        if (CPU_ISSET(cpu, &set)) {
            cpus += (nFound++ == 0 ? "" : ",") + std::to_string(cpu);
        }
    }
    std::vector<std::string> confined = {"taskset", "-c", cpus};
    confined.insert(confined.end(), args.begin(), args.end());
    return confined;
}

// Below 1 means ours took less time. 1.2 s against 2.4 s gives 0.50 and meets a target of 0.60; a
// miss is only printed and leaves the exit code at 0.
void PrintRatio(const char *pszWhat, double dOurs, double dPeer, double dTarget)
{
    const double dRatio = dOurs / dPeer;
    std::printf("  %-34s %7.3f s / %7.3f s = %.2f   (target <= %.2f)%s\n", pszWhat, dOurs, dPeer, dRatio, dTarget,
                dRatio <= dTarget ? "" : "   NOT MET");
}

} // namespace

int main()
{
    const char *pszTmp = std::getenv("TMPDIR");
    const fs::path dir =
        fs::path(pszTmp != nullptr ? pszTmp : "/tmp") / ("quarnel-bench-whole-" + std::to_string(getpid()));
    fs::create_directories(dir);
    const std::string stereo = (dir / "in48k.wav").string();
    const std::string surround = (dir / "in96k6ch.wav").string();
    std::printf("writing 600 s of 48 kHz stereo 16-bit and 600 s of 96 kHz 6-channel 24-bit input to %s\n",
                dir.c_str());
    WriteTone(stereo, 48000, 2, 16, 600);
    WriteTone(surround, 96000, 6, 24, 600);
    const std::string out = (dir / "out").string();
    const std::string q = QUARNEL_EXE;

    std::printf("medians of %d interleaved runs (wall, and CPU = user + system):\n", kRuns);
    const CMedians resample = Compare({"48 kHz -> 44.1 kHz WAV",
                                       {q, "convert", "-q", "-y", stereo, out + "-q.wav", "-r", "44100"},
                                       {"ffmpeg", "-v", "error", "-y", "-i", stereo, "-ar", "44100", out + "-f.wav"}});
    PrintRatio("resample to WAV, wall vs ffmpeg", resample.dOurWall, resample.dPeerWall, 0.6);

    // quarnel's FLAC encoder runs on every core the process may use; flac -5 on one.
    const std::vector<std::string> ourFlac = {q, "convert", "-q", "-y", stereo, out + "-q.flac"};
    const std::vector<std::string> peerFlac = {"flac", "-5", "-s", "-f", "-o", out + "-f.flac", stereo};
    const CMedians flac = Compare({"same-rate FLAC", ourFlac, peerFlac});
    const unsigned nCores = CoreCount();
    char szAllCores[64];
    std::snprintf(szAllCores, sizeof szAllCores, "FLAC on %u cores, wall vs flac -5", nCores);
    PrintRatio(szAllCores, flac.dOurWall, flac.dPeerWall, 0.5);
    // The parallel encoder's own bound (1.2, bench/flac) and the reading and the converter's work around it.
    PrintRatio("FLAC, CPU vs flac -5", flac.dOurCpu, flac.dPeerCpu, 1.3);
    std::printf("  %-34s %7.2f MiB                       (target <= 64 MiB)%s\n", "FLAC, quarnel peak resident memory",
                static_cast<double>(flac.lOurPeakKiB) / 1024.0, flac.lOurPeakKiB <= 64 * 1024 ? "" : "   NOT MET");
    const CMedians twoCores = Compare({"same-rate FLAC on 2 cores", OnTwoCores(ourFlac), OnTwoCores(peerFlac)});
    PrintRatio("FLAC on 2 cores, wall vs flac -5", twoCores.dOurWall, twoCores.dPeerWall, 1.0);

    // A conversion that changes nothing against a plain copy of the same file.
    const CMedians waveCopy = Compare({"WAV -> WAV, nothing changed",
                                       {q, "convert", "-q", "-y", stereo, out + "-copy.wav"},
                                       {"cp", stereo, out + "-cp.wav"}});
    PrintRatio("WAV -> WAV unchanged, wall vs cp", waveCopy.dOurWall, waveCopy.dPeerWall, 1.5);
    const std::string flacInput = out + "-f.flac";
    const CMedians flacCopy = Compare({"FLAC -> FLAC, nothing changed",
                                       {q, "convert", "-q", "-y", flacInput, out + "-copy.flac"},
                                       {"cp", flacInput, out + "-cp.flac"}});
    PrintRatio("FLAC -> FLAC unchanged, wall vs cp", flacCopy.dOurWall, flacCopy.dPeerWall, 1.5);

    const CMedians surroundRun = Compare(
        {"96 kHz 6-channel 24-bit -> 48 kHz",
         {q, "convert", "-q", "-y", surround, out + "-q6.wav", "-r", "48000"},
         {"ffmpeg", "-v", "error", "-y", "-i", surround, "-ar", "48000", "-c:a", "pcm_s24le", out + "-f6.wav"}});
    PrintRatio("96k 6ch 24-bit -> 48k, wall vs ffmpeg", surroundRun.dOurWall, surroundRun.dPeerWall, 0.7);

    // --replaygain measures while converting: against the same conversion, and
    // against that conversion followed by a separate measuring pass.
    const std::vector<std::string> replayGain = {q,      "convert",       "-q", "-y", "--replaygain", "track",
                                                 stereo, out + "-rg.flac"};
    const CMedians measured =
        Compare({"FLAC with --replaygain track", replayGain, {q, "convert", "-q", "-y", stereo, out + "-q.flac"}});
    PrintRatio("--replaygain track, CPU vs without", measured.dOurCpu, measured.dPeerCpu, 1.15);
    const std::string twoPasses = "'" + q + "' convert -q -y '" + stereo + "' '" + out +
                                  "-q.flac' && ffmpeg -v error -nostats -i '" + stereo +
                                  "' -af ebur128=peak=true -f null -";
    const CMedians separate = Compare({"FLAC with a separate ebur128 pass", replayGain, {"sh", "-c", twoPasses}});
    PrintRatio("--replaygain track, CPU vs + ebur128", separate.dOurCpu, separate.dPeerCpu, 1.0);

    const long lPeak = std::max(resample.lOurPeakKiB, surroundRun.lOurPeakKiB);
    std::printf("  %-34s %7.2f MiB                       (target < 10 MiB)%s\n", "quarnel peak resident memory",
                static_cast<double>(lPeak) / 1024.0, lPeak < 10 * 1024 ? "" : "   NOT MET");
    std::error_code ignored;
    fs::remove_all(dir, ignored);
    return 0;
}
