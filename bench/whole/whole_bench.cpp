// The whole conversion as a user runs it: the quarnel process against ffmpeg
// and flac on the same input files, in interleaved runs, medians compared.
// Prints each ratio beside its target, and quarnel's peak resident memory.
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

extern char **environ;

#include "bench/support/bench_measure.h"

namespace {

namespace fs = std::filesystem;

constexpr int kRuns = 5;

struct CRunCost {
    double dWall = 0;   // seconds
    double dCpu = 0;    // user + system seconds
    long lPeakKiB = 0;  // peak resident set
};

// Runs the command with stdout and stderr discarded; exits when it fails.
CRunCost Run(const std::vector<std::string> &args)
{
    std::vector<char *> argv;
    for (const std::string &arg : args) {
        argv.push_back(const_cast<char *>(arg.c_str()));
    }
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    const auto start = std::chrono::steady_clock::now();
    pid_t pid = 0;
    if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) {
        std::fprintf(stderr, "cannot start %s\n", argv[0]);
        std::exit(1);
    }
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    const std::chrono::duration<double> wall = std::chrono::steady_clock::now() - start;
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "%s failed (status %d)\n", argv[0], status);
        std::exit(1);
    }
    CRunCost cost;
    cost.dWall = wall.count();
    cost.dCpu = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) * 1e-6;
    cost.lPeakKiB = usage.ru_maxrss;
    return cost;
}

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
    const uint32_t nBlockAlign = static_cast<uint32_t>(nChannels * nBits / 8);
    const uint64_t nFrames = static_cast<uint64_t>(nRate) * static_cast<uint64_t>(nSeconds);
    const auto cbData = static_cast<uint32_t>(nFrames * nBlockAlign);
    const uint32_t cbFmt = bExtensible ? 40 : 16;
    std::ofstream out(path, std::ios::binary);
    out.write("RIFF", 4);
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
        PutLe(out, 22, 2);
        PutLe(out, static_cast<uint32_t>(nBits), 2);
        PutLe(out, nChannels == 6 ? 0x3F : 0x3, 4);
        out.write(reinterpret_cast<const char *>(kPcm), 16);
    }
    out.write("data", 4);
    PutLe(out, cbData, 4);
    std::vector<char> buffer;
    const double dScale = std::ldexp(0.4, nBits - 1);
    uint32_t noise = 12345;
    const uint64_t nBlockFrames = 65536;
    for (uint64_t first = 0; first < nFrames; first += nBlockFrames) {
        const uint64_t n = std::min(nBlockFrames, nFrames - first);
        buffer.resize(n * nBlockAlign);
        char *p = buffer.data();
        for (uint64_t i = first; i < first + n; ++i) {
            for (int c = 0; c < nChannels; ++c) {
                noise = noise * 1664525u + 1013904223u;
                const double dPhase = 2.0 * M_PI * 220.0 * (c + 1) * static_cast<double>(i) / nRate;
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

// A ratio of ours to the peer: of the medians, and its lowest and highest over the run pairs.
struct CRatio {
    double dOurs, dPeer, dLow, dHigh;
};

struct CMedians {
    CRatio wall, cpu;
    long lOurPeakKiB;
};

CRatio RatioOf(const std::vector<double> &ours, const std::vector<double> &peer)
{
    std::vector<double> ratios;
    for (size_t i = 0; i < ours.size(); ++i) {
        ratios.push_back(ours[i] / peer[i]);
    }
    const auto [low, high] = std::minmax_element(ratios.begin(), ratios.end());
    return {Median(ours), Median(peer), *low, *high};
}

// Runs ours and the peer one after the other, kRuns times, after one warm-up of each.
CMedians Compare(const CComparison &c)
{
    Run(c.ours);
    Run(c.peer);
    std::vector<double> ourWall, ourCpu, peerWall, peerCpu;
    long lPeak = 0;
    for (int i = 0; i < kRuns; ++i) {
        const CRunCost ours = Run(c.ours);
        const CRunCost peer = Run(c.peer);
        ourWall.push_back(ours.dWall);
        ourCpu.push_back(ours.dCpu);
        peerWall.push_back(peer.dWall);
        peerCpu.push_back(peer.dCpu);
        lPeak = std::max(lPeak, ours.lPeakKiB);
    }
    return {RatioOf(ourWall, peerWall), RatioOf(ourCpu, peerCpu), lPeak};
}

void PrintRatio(const char *pszWhat, const CRatio &r, double dTarget)
{
    const double dRatio = r.dOurs / r.dPeer;
    std::printf("  %-38s %7.3f s / %7.3f s = %.2f  (runs %.2f-%.2f)  (target <= %.2f)%s\n", pszWhat, r.dOurs, r.dPeer,
                dRatio, r.dLow, r.dHigh, dTarget, dRatio <= dTarget ? "" : "   NOT MET");
}

} // namespace

int main()
{
    const char *pszTmp = std::getenv("TMPDIR");
    const fs::path dir = fs::path(pszTmp != nullptr ? pszTmp : "/tmp") / ("quarnel-bench-whole-" + std::to_string(getpid()));
    fs::create_directories(dir);
    const std::string stereo = (dir / "in48k.wav").string();
    const std::string surround = (dir / "in96k6ch.wav").string();
    std::printf("writing 600 s of 48 kHz stereo 16-bit and 600 s of 96 kHz 6-channel 24-bit input to %s\n",
                dir.c_str());
    WriteTone(stereo, 48000, 2, 16, 600);
    WriteTone(surround, 96000, 6, 24, 600);
    const std::string out = (dir / "out").string();
    const std::string q = QUARNEL_EXE;

    std::printf("medians of %d interleaved runs (wall, and CPU = user + system), with the range of the ratio:\n",
                kRuns);
    const CMedians resample = Compare({"48 kHz -> 44.1 kHz WAV",
                                       {q, "convert", "-q", "-y", stereo, out + "-q.wav", "-r", "44100"},
                                       {"ffmpeg", "-v", "error", "-y", "-i", stereo, "-ar", "44100", out + "-f.wav"}});
    PrintRatio("resample to WAV, wall vs ffmpeg", resample.wall, 0.5);

    const CMedians flac = Compare({"same-rate FLAC",
                                   {q, "convert", "-q", "-y", stereo, out + "-q.flac"},
                                   {"flac", "-5", "-s", "-f", "-o", out + "-f.flac", stereo}});
    PrintRatio("same-rate FLAC, CPU vs flac -5", flac.cpu, 0.95);
    PrintRatio("same-rate FLAC, wall vs flac -5", flac.wall, 0.95);

    // A conversion that changes nothing against a plain copy of the same file.
    const CMedians waveCopy = Compare({"WAV -> WAV, nothing changed",
                                       {q, "convert", "-q", "-y", stereo, out + "-copy.wav"},
                                       {"cp", stereo, out + "-cp.wav"}});
    PrintRatio("WAV -> WAV unchanged, wall vs cp", waveCopy.wall, 1.5);
    const std::string flacInput = out + "-f.flac";
    const CMedians flacCopy = Compare({"FLAC -> FLAC, nothing changed",
                                       {q, "convert", "-q", "-y", flacInput, out + "-copy.flac"},
                                       {"cp", flacInput, out + "-cp.flac"}});
    PrintRatio("FLAC -> FLAC unchanged, wall vs cp", flacCopy.wall, 1.5);

    const CMedians surroundRun =
        Compare({"96 kHz 6-channel 24-bit -> 48 kHz",
                 {q, "convert", "-q", "-y", surround, out + "-q6.wav", "-r", "48000"},
                 {"ffmpeg", "-v", "error", "-y", "-i", surround, "-ar", "48000", "-c:a", "pcm_s24le", out + "-f6.wav"}});
    PrintRatio("96k 6ch 24-bit -> 48k, wall vs ffmpeg", surroundRun.wall, 0.7);

    const long lPeak = std::max({resample.lOurPeakKiB, flac.lOurPeakKiB, surroundRun.lOurPeakKiB});
    std::printf("  %-34s %7.2f MiB                       (target < 10 MiB)%s\n", "quarnel peak resident memory",
                static_cast<double>(lPeak) / 1024.0, lPeak < 10 * 1024 ? "" : "   NOT MET");
    std::error_code ignored;
    fs::remove_all(dir, ignored);
    return 0;
}
