// quarnel's lossy encoders against the peer tool at the same setting, whole
// processes on the same generated inputs in one run: Opus at 128 kbit/s against
// `opusenc --bitrate 128`, Ogg Vorbis at quality 5 against `oggenc -q 5`, AAC
// in MP4 at 192 kbit/s against `ffmpeg -c:a aac -b:a 192k`, each on 44.1 kHz
// stereo, 48 kHz stereo and 48 kHz 5.1 input. For each pair it prints the file
// size ratio, the CPU time ratio (user + system of the encoder process, median
// of interleaved runs) and both SNRs after decoding, each beside its target and
// beside the rate and channels each tool wrote (ffprobe), since quarnel may
// resample or fold down where its encoder takes less. The exit status says
// only whether the bench could run.
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <numbers>
#include <string>
#include <vector>

#include "bench/support/bench_measure.h"
#include "bench/support/bench_process.h"

namespace {

namespace fs = std::filesystem;

constexpr int kRuns = 5;
constexpr int kSeconds = 60;
constexpr int kMaxLag = 4096; // frames either way searched for the codec's delay
constexpr double kSizeLow = 0.85, kSizeHigh = 1.15, kCpuTarget = 1.05, kSnrMargin = -0.5;

struct CInput {
    const char *pszName;
    int nRate;
    int nChannels;
};

const CInput kInputs[] = {{"44.1k stereo", 44100, 2}, {"48k stereo", 48000, 2}, {"48k 5.1", 48000, 6}};

struct CCodec {
    const char *pszName;
    const char *pszExtension;
    std::vector<std::string> options; // quarnel convert's
    const char *pszPeer;
    std::vector<std::string> peer; // IN and OUT stand for the input and output paths
};

const CCodec kCodecs[] = {
    {"Opus 128k",
     ".opus",
     {"-f", "opus", "--bitrate", "128k"},
     "opusenc",
     {"opusenc", "--quiet", "--bitrate", "128", "IN", "OUT"}},
    {"Vorbis q5", ".ogg", {"-f", "ogg", "--quality", "5"}, "oggenc", {"oggenc", "-Q", "-q", "5", "-o", "OUT", "IN"}},
    {"AAC 192k",
     ".m4a",
     {"-f", "m4a", "--bitrate", "192k"},
     "ffmpeg",
     {"ffmpeg", "-nostdin", "-v", "error", "-y", "-i", "IN", "-c:a", "aac", "-b:a", "192k", "OUT"}},
};

// Decoded audio: interleaved float samples.
struct CAudio {
    int nChannels = 0;
    std::vector<float> samples;
    size_t Frames() const { return samples.size() / static_cast<size_t>(nChannels); }
};

uint32_t NextNoise(uint32_t &state)
{
    state = state * 1664525u + 1013904223u;
    return state;
}

// Music-like material: each channel plays its own melody of struck harmonic
// notes (four a second), over a kick drum every half second, a snare-like
// noise burst every 1.5 s and a quiet noise floor; the LFE of 5.1 plays only the kick.
std::vector<BYTE> MakeMusic(int nRate, int nChannels)
{
    static const double kScale[] = {220.0, 246.9, 277.2, 293.7, 329.6, 370.0, 415.3, 440.0};
    const auto nFrames = static_cast<size_t>(nRate) * kSeconds;
    std::vector<BYTE> pcm(nFrames * static_cast<size_t>(nChannels) * 2);
    std::vector<uint32_t> noise(static_cast<size_t>(nChannels));
    for (int c = 0; c < nChannels; ++c) {
        noise[static_cast<size_t>(c)] = 12345u + 977u * static_cast<uint32_t>(c);
    }
    const double rate = nRate;
    size_t iByte = 0;
    for (size_t n = 0; n < nFrames; ++n) {
        const double t = static_cast<double>(n) / rate;
        const double tNote = std::fmod(t, 0.25);
        const double tKick = std::fmod(t, 0.5);
        const double tSnare = std::fmod(t + 0.75, 1.5);
        const double kick =
            0.3 * std::exp(-12.0 * tKick) *
            std::sin(2.0 * std::numbers::pi * (50.0 * tKick + 100.0 * (1.0 - std::exp(-30.0 * tKick)) / 30.0));
        const auto note = static_cast<size_t>(t / 0.25);
        for (int c = 0; c < nChannels; ++c) {
            const double white = static_cast<double>(NextNoise(noise[static_cast<size_t>(c)]) >> 8) / 8388608.0 - 1.0;
            double value = kick;
            if (nChannels != 6 || c != 3) {
                const double f = kScale[(note * static_cast<size_t>(c + 3)) % 8] * (1.0 + 0.5 * (c % 3));
                const double envelope = std::min(1.0, tNote * 200.0) * std::exp(-6.0 * tNote);
                for (int h = 1; h <= 5; ++h) {
                    value += 0.25 * envelope * std::sin(2.0 * std::numbers::pi * f * h * t) / std::pow(h, 1.5);
                }
                value += white * (0.003 + (tSnare < 0.2 ? 0.25 * std::exp(-25.0 * tSnare) : 0.0));
            }
            const auto sample = static_cast<int16_t>(std::lround(0.7 * value * 32767.0));
            pcm[iByte++] = static_cast<BYTE>(static_cast<uint16_t>(sample) & 0xFF);
            pcm[iByte++] = static_cast<BYTE>(static_cast<uint16_t>(sample) >> 8);
        }
    }
    return pcm;
}

std::vector<std::string> PeerCommand(const CCodec &codec, const std::string &input, const std::string &output)
{
    std::vector<std::string> args = codec.peer;
    for (std::string &arg : args) {
        arg = arg == "IN" ? input : arg == "OUT" ? output : arg;
    }
    return args;
}

struct CStream {
    int nRate = 0;
    int nChannels = 0;
    std::string Text() const { return std::to_string(nRate) + " Hz " + std::to_string(nChannels) + " ch"; }
};

// The rate and channels of the file's first audio stream, as ffprobe gives them.
CStream Probe(const std::string &path)
{
    const std::string text =
        RunOutput({"ffprobe", "-v", "error", "-select_streams", "a:0", "-show_entries", "stream=sample_rate,channels",
                   "-of", "default=noprint_wrappers=1:nokey=1", path});
    CStream stream;
    std::sscanf(text.c_str(), "%d %d", &stream.nRate, &stream.nChannels);
    return stream;
}

// The file decoded by ffmpeg to float at the given rate (soxr where it resamples).
CAudio Decode(const std::string &path, int nRate)
{
    CAudio audio;
    audio.nChannels = Probe(path).nChannels;
    const std::string bytes =
        RunOutput({"ffmpeg", "-nostdin", "-v", "error", "-i", path, "-af",
                   "aresample=" + std::to_string(nRate) + ":resampler=soxr", "-f", "f32le", "-c:a", "pcm_f32le", "-"});
    audio.samples.resize(bytes.size() / sizeof(float));
    std::memcpy(audio.samples.data(), bytes.data(), audio.samples.size() * sizeof(float));
    return audio;
}

double MonoAt(const CAudio &audio, size_t frame)
{
    double sum = 0;
    for (int c = 0; c < audio.nChannels; ++c) {
        sum += audio.samples[frame * static_cast<size_t>(audio.nChannels) + static_cast<size_t>(c)];
    }
    return sum;
}

// The delay of the decoded audio against the reference, in frames: the lag
// of the largest cross-correlation of their channel sums over half a second
// from 10 s on.
long FindDelay(const CAudio &reference, const CAudio &decoded, int nRate)
{
    const auto first = static_cast<size_t>(10 * nRate);
    const auto nFrames = static_cast<size_t>(nRate / 2);
    std::vector<double> ref(nFrames);
    for (size_t i = 0; i < nFrames; ++i) {
        ref[i] = MonoAt(reference, first + i);
    }
    std::vector<double> dec(nFrames + 2 * kMaxLag);
    for (size_t i = 0; i < dec.size(); ++i) {
        dec[i] = MonoAt(decoded, first - kMaxLag + i);
    }
    long bestLag = 0;
    double best = -1e300;
    for (long lag = -kMaxLag; lag <= kMaxLag; ++lag) {
        const double *shifted = dec.data() + (lag + kMaxLag);
        double sum = 0;
        for (size_t i = 0; i < nFrames; ++i) {
            sum += ref[i] * shifted[i];
        }
        if (sum > best) {
            best = sum;
            bestLag = lag;
        }
    }
    return bestLag;
}

struct CSnr {
    double dDb;
    long lDelay;
};

// Signal to noise ratio of the decoded audio against the reference over the
// frames both hold once aligned for the codec's delay.
CSnr Snr(const CAudio &reference, const CAudio &decoded, int nRate)
{
    if (decoded.Frames() < reference.Frames() / 2) {
        std::fprintf(stderr, "a decoded output holds %zu frames of the input's %zu\n", decoded.Frames(),
                     reference.Frames());
        std::exit(1);
    }
    const long lDelay = FindDelay(reference, decoded, nRate);
    const size_t nChannels = static_cast<size_t>(reference.nChannels);
    const size_t begin = lDelay < 0 ? static_cast<size_t>(-lDelay) : 0;
    const long lEnd = std::min(static_cast<long>(reference.Frames()), static_cast<long>(decoded.Frames()) - lDelay);
    double signal = 0;
    double noise = 0;
    for (size_t i = begin * nChannels; i < static_cast<size_t>(lEnd) * nChannels; ++i) {
        const double s = reference.samples[i];
        const double e =
            s - decoded.samples[static_cast<size_t>(static_cast<long>(i) + lDelay * static_cast<long>(nChannels))];
        signal += s * s;
        noise += e * e;
    }
    return {10.0 * std::log10(signal / noise), lDelay};
}

struct CBench {
    fs::path dir;
    std::string quarnel = QUARNEL_EXE;

    std::string InputPath(const CInput &input) const { return (dir / (std::string(input.pszName) + ".wav")).string(); }

    // What a decoded output is compared with: the input, or, for an output of
    // other channels, the input as quarnel folds it (WAVE, 24 bits).
    CAudio Reference(const CInput &input, int nChannels) const
    {
        if (nChannels == input.nChannels) {
            return Decode(InputPath(input), input.nRate);
        }
        const std::string folded =
            (dir / (std::string(input.pszName) + "-" + std::to_string(nChannels) + "ch.wav")).string();
        Run({quarnel, "convert", "-q", "-y", "-b", "24", "-c", std::to_string(nChannels), InputPath(input), folded});
        return Decode(folded, input.nRate);
    }

    CSnr SnrOf(const CInput &input, const std::string &path) const
    {
        const CAudio decoded = Decode(path, input.nRate);
        return Snr(Reference(input, decoded.nChannels), decoded, input.nRate);
    }

    void Compare(const CCodec &codec, const CInput &input) const;
};

void PrintFigure(const std::string &label, const char *pszFigure, const std::string &values, bool bMet,
                 const std::string &target, const std::string &compared)
{
    std::printf("  %-24s %-4s %-55s %-31s %s\n", label.c_str(), pszFigure, values.c_str(),
                (target + (bMet ? "" : " NOT MET")).c_str(), compared.c_str());
}

std::string Format(const char *pszFormat, ...) __attribute__((format(printf, 1, 2)));

std::string Format(const char *pszFormat, ...)
{
    char text[256];
    va_list args;
    va_start(args, pszFormat);
    std::vsnprintf(text, sizeof text, pszFormat, args);
    va_end(args);
    return text;
}

void CBench::Compare(const CCodec &codec, const CInput &input) const
{
    const std::string in = InputPath(input);
    const std::string ours = (dir / (std::string("quarnel") + codec.pszExtension)).string();
    const std::string theirs = (dir / (std::string("peer") + codec.pszExtension)).string();
    std::vector<std::string> quarnelCommand = {quarnel, "convert", "-q", "-y"};
    quarnelCommand.insert(quarnelCommand.end(), codec.options.begin(), codec.options.end());
    quarnelCommand.insert(quarnelCommand.end(), {in, ours});
    const std::vector<std::string> peerCommand = PeerCommand(codec, in, theirs);
    // A warm-up of each, then turns taken so that a change in the machine's load falls on both.
    Run(quarnelCommand);
    Run(peerCommand);
    std::vector<double> ourCpu;
    std::vector<double> peerCpu;
    for (int i = 0; i < kRuns; ++i) {
        ourCpu.push_back(Run(quarnelCommand).dCpu);
        peerCpu.push_back(Run(peerCommand).dCpu);
    }
    const std::string label = std::string(codec.pszName) + ", " + input.pszName;
    const std::string compared = "quarnel " + Probe(ours).Text() + ", " + codec.pszPeer + " " + Probe(theirs).Text();
    const double ourKiB = static_cast<double>(fs::file_size(ours)) / 1024.0;
    const double peerKiB = static_cast<double>(fs::file_size(theirs)) / 1024.0;
    const double sizeRatio = ourKiB / peerKiB;
    PrintFigure(label, "size",
                Format("quarnel %7.1f KiB  %-7s %7.1f KiB  ratio %.2f", ourKiB, codec.pszPeer, peerKiB, sizeRatio),
                sizeRatio >= kSizeLow && sizeRatio <= kSizeHigh, Format("(target %.2f-%.2f)", kSizeLow, kSizeHigh),
                compared);
    const double cpuRatio = Median(ourCpu) / Median(peerCpu);
    PrintFigure(label, "CPU",
                Format("quarnel %7.3f s    %-7s %7.3f s    ratio %.2f", Median(ourCpu), codec.pszPeer, Median(peerCpu),
                       cpuRatio),
                cpuRatio <= kCpuTarget, Format("(target <= %.2f)", kCpuTarget), compared);
    const CSnr ourSnr = SnrOf(input, ours);
    const CSnr peerSnr = SnrOf(input, theirs);
    const double difference = ourSnr.dDb - peerSnr.dDb;
    PrintFigure(
        label, "SNR",
        Format("quarnel %7.2f dB   %-7s %7.2f dB   diff %+.2f dB", ourSnr.dDb, codec.pszPeer, peerSnr.dDb, difference),
        difference >= kSnrMargin, Format("(target >= %+.1f dB)", kSnrMargin),
        compared + Format(", delays %ld/%ld", ourSnr.lDelay, peerSnr.lDelay));
}

} // namespace

int main()
{
    const char *pszTmp = std::getenv("TMPDIR");
    CBench bench;
    bench.dir = fs::path(pszTmp != nullptr ? pszTmp : "/tmp") / ("quarnel-bench-encoders-" + std::to_string(getpid()));
    fs::create_directories(bench.dir);
    // A registry of its own: the modules beside quarnel, never those a user registered.
    setenv("QUARNEL_REGISTRY", (bench.dir / "registry").c_str(), 1);
    for (const CInput &input : kInputs) {
        WriteWaveFile(bench.InputPath(input), static_cast<DWORD>(input.nRate), input.nChannels, 16,
                      MakeMusic(input.nRate, input.nChannels));
    }
    std::printf("%d s of music-like 16-bit input (tones, noise bursts, transients) in %s\n", kSeconds,
                bench.dir.c_str());
    std::printf("CPU: user + system of the encoder process, median of %d interleaved runs after a warm-up\n", kRuns);
    std::printf(
        "SNR: decoded by ffmpeg to float at the input's rate, aligned by cross-correlation (delays in frames),\n"
        "     against the input (an output of fewer channels: the input folded by quarnel to WAVE)\n");
    for (const CCodec &codec : kCodecs) {
        for (const CInput &input : kInputs) {
            bench.Compare(codec, input);
        }
    }
    std::error_code ignored;
    fs::remove_all(bench.dir, ignored);
    return 0;
}
