// FLAC output through the converter module against the `flac -5` command on
// the same input, and against libFLAC fed directly with the same settings (the
// floor: what is left above it is the module's own work per block).
// Prints the CPU times (best of several runs), their ratio and the overhead per block.
#include <FLAC/stream_encoder.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <numbers>
#include <string>
#include <vector>

#include "bench/support/bench_measure.h"
#include "tests/support/graph_runner.h"
#include "tests/support/module_fixture.h"
#include "tests/support/pcm_data.h"

namespace {

constexpr int kRuns = 7;
constexpr UINT kBlockFrames = 4096;

struct BenchInput {
    const char *name;
    PcmFormat format;
    UINT nSeconds;
};

// Music-like material: a few partials per channel with a slow tremolo and a little noise.
std::vector<BYTE> MakeMaterial(const PcmFormat &format, UINT nFrames)
{
    const double fullScale = format.nBits == 24 ? 8388607.0 : 32767.0;
    std::vector<int32_t> samples(static_cast<size_t>(nFrames) * format.nChannels);
    uint32_t state = 12345;
    for (UINT frame = 0; frame < nFrames; ++frame) {
        const double t = static_cast<double>(frame) / format.nRate;
        for (UINT channel = 0; channel < format.nChannels; ++channel) {
            const double base = 110.0 * (channel + 2);
            double value = 0.0;
            for (int partial = 1; partial <= 4; ++partial) {
                value += std::sin(2.0 * std::numbers::pi * base * partial * t) / (partial * 2.0);
            }
            value *= 0.6 + 0.3 * std::sin(2.0 * std::numbers::pi * 0.5 * t);
            state = state * 1664525u + 1013904223u;
            value += (static_cast<double>(state >> 8) / 16777216.0 - 0.5) * 0.002;
            samples[static_cast<size_t>(frame) * format.nChannels + channel] =
                static_cast<int32_t>(std::lround(value * 0.7 * fullScale));
        }
    }
    return PcmBytes(samples, format.nBits);
}

// CPU seconds of one run, or a negative value when it failed.
double RunSeconds(const std::function<bool()> &run)
{
    const double start = CpuSeconds();
    return run() ? CpuSeconds() - start : -1.0;
}

bool ConvertThroughModule(const PcmFormat &format, const std::vector<BYTE> &pcm, UINT cbSample, const std::string &path)
{
    CComPtr<IBaseFilter> pFilter;
    CoCreateInstance(CLSID_QuarnelConverter, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter, pFilter.PutVoid());
    const auto pControl = pFilter.Query<IQuarnelConv10>(IID_IQuarnelConv10);
    CComPtr<IPin> pInput;
    if (!pControl || FAILED(pFilter->FindPin(u"Input", pInput.Put()))) {
        return false;
    }
    pControl->SetOutputFormatValue(0x100C001D);
    pControl->SetOutputSampleRate(format.nRate);
    pControl->SetOutputChannels(format.nChannels);
    pControl->SetOutputPath(Wide(path).c_str());
    const StreamResult result = StreamThrough(pFilter.Get(), pInput.Get(), format, pcm, {cbSample});
    return result.hrConnect == S_OK && pControl->EndWriting() == S_OK;
}

// libFLAC alone with the writer's settings, fed blocks of 4096 frames widened
// from the same bytes into one reused buffer: the work any caller of libFLAC has to do.
bool EncodeDirectly(const PcmFormat &format, const std::vector<BYTE> &pcm, const std::string &path)
{
    FLAC__StreamEncoder *pEncoder = FLAC__stream_encoder_new();
    FLAC__StreamMetadata padding{};
    padding.type = FLAC__METADATA_TYPE_PADDING;
    padding.length = 16384;
    FLAC__StreamMetadata *apMetadata[] = {&padding};
    FLAC__stream_encoder_set_channels(pEncoder, format.nChannels);
    FLAC__stream_encoder_set_bits_per_sample(pEncoder, format.nBits);
    FLAC__stream_encoder_set_sample_rate(pEncoder, format.nRate);
    FLAC__stream_encoder_set_compression_level(pEncoder, 5);
    FLAC__stream_encoder_set_metadata(pEncoder, apMetadata, 1);
    bool bOk =
        FLAC__stream_encoder_init_file(pEncoder, path.c_str(), nullptr, nullptr) == FLAC__STREAM_ENCODER_INIT_STATUS_OK;
    const size_t cbSample = format.nBits / 8;
    const size_t nBlockSamples = static_cast<size_t>(kBlockFrames) * format.nChannels;
    std::vector<int32_t> samples(nBlockSamples);
    for (size_t at = 0; bOk && at < pcm.size(); at += nBlockSamples * cbSample) {
        const size_t n = std::min(nBlockSamples, (pcm.size() - at) / cbSample);
        const BYTE *pb = pcm.data() + at;
        for (size_t i = 0; i < n; ++i, pb += cbSample) {
            const uint32_t u =
                cbSample == 3 ? (pb[0] | (pb[1] << 8) | (pb[2] << 16)) << 8 : (pb[0] | (pb[1] << 8)) << 16;
            samples[i] = static_cast<int32_t>(u) >> (32 - format.nBits);
        }
        bOk = FLAC__stream_encoder_process_interleaved(pEncoder, samples.data(),
                                                       static_cast<uint32_t>(n / format.nChannels));
    }
    bOk = FLAC__stream_encoder_finish(pEncoder) && bOk;
    FLAC__stream_encoder_delete(pEncoder);
    return bOk;
}

bool EncodeWithCommand(const std::string &wavePath, const std::string &path)
{
    const std::string command = "flac -5 -s -f -o '" + path + "' '" + wavePath + "' 2>/dev/null";
    return std::system(command.c_str()) == 0;
}

struct Timings {
    double module = -1.0;
    double command = -1.0;
    double direct = -1.0;
    bool Ok() const { return module >= 0 && command >= 0 && direct >= 0; }
};

// Best times of the three ways to encode the first nFrames of the material.
Timings TimeAll(const CTestEnvironment &env, const PcmFormat &format, const std::vector<BYTE> &material, UINT nFrames)
{
    const std::vector<BYTE> pcm(material.begin(), material.begin() + static_cast<std::ptrdiff_t>(nFrames) *
                                                                         format.nChannels * format.nBits / 8);
    const std::string wavePath = env.Path("input.wav");
    WriteWaveFile(wavePath, format.nRate, format.nChannels, format.nBits, pcm);
    // Samples of 100 ms, as a host's source typically delivers them.
    const UINT cbSample = format.nRate / 10 * format.nChannels * format.nBits / 8;
    // The three ways take turns, so that a change in the machine's load falls on all of them.
    Timings best{1e30, 1e30, 1e30};
    for (int i = 0; i < kRuns && best.Ok(); ++i) {
        const Timings t{RunSeconds([&] { return ConvertThroughModule(format, pcm, cbSample, env.Path("m.flac")); }),
                        RunSeconds([&] { return EncodeWithCommand(wavePath, env.Path("c.flac")); }),
                        RunSeconds([&] { return EncodeDirectly(format, pcm, env.Path("d.flac")); })};
        best = t.Ok() ? Timings{std::min(best.module, t.module), std::min(best.command, t.command),
                                std::min(best.direct, t.direct)}
                      : t;
    }
    return best;
}

uintmax_t FileSize(const CTestEnvironment &env, const char *name)
{
    return static_cast<uintmax_t>(std::filesystem::file_size(env.Path(name)));
}

// The full length gives the ratio to `flac -5`. The difference between the full
// length and a quarter of it gives the cost of each further block, free of the
// fixed costs of building and running the graph, of starting a process, and of
// opening the file: what the module adds per block is its marginal cost minus libFLAC's.
void RunInput(const CTestEnvironment &env, const BenchInput &input)
{
    const PcmFormat &format = input.format;
    const UINT nFrames = format.nRate * input.nSeconds;
    const std::vector<BYTE> material = MakeMaterial(format, nFrames);
    const Timings quarter = TimeAll(env, format, material, nFrames / 4);
    const Timings full = TimeAll(env, format, material, nFrames);
    if (!quarter.Ok() || !full.Ok()) {
        std::printf("%s: a run failed\n", input.name);
        return;
    }
    const double nExtraBlocks = (nFrames - nFrames / 4) / static_cast<double>(kBlockFrames);
    const double moduleBlock = (full.module - quarter.module) / nExtraBlocks;
    const double directBlock = (full.direct - quarter.direct) / nExtraBlocks;
    std::printf("%s, %u s of audio, CPU time, best of %d runs\n", input.name, input.nSeconds, kRuns);
    std::printf("  module (0x100C001D)   %8.3f s  %9ju bytes\n", full.module, FileSize(env, "m.flac"));
    std::printf("  flac -5               %8.3f s  %9ju bytes\n", full.command, FileSize(env, "c.flac"));
    std::printf("  libFLAC directly      %8.3f s  %9ju bytes\n", full.direct, FileSize(env, "d.flac"));
    std::printf("  ratio module / flac -5: %.3f (target <= 0.95); floor, libFLAC directly / flac -5: %.3f\n",
                full.module / full.command, full.direct / full.command);
    std::printf("  per block of %u frames: module %.1f us, libFLAC %.1f us, module's own %.1f us (%.1f%%)\n",
                kBlockFrames, moduleBlock * 1e6, directBlock * 1e6, (moduleBlock - directBlock) * 1e6,
                (moduleBlock - directBlock) / directBlock * 100.0);
}

} // namespace

int main()
{
    const CTestEnvironment env;
    const CConverterModule module;
    if (env.Dir().empty() || module.Register() != S_OK) {
        std::fprintf(stderr, "cannot set up the private registry and module\n");
        return 1;
    }
    const BenchInput inputs[] = {{"stereo 16-bit 44100 Hz", {44100, 2, 16}, 180},
                                 {"6 channels 24-bit 48000 Hz", {48000, 6, 24}, 60}};
    for (const BenchInput &input : inputs) {
        RunInput(env, input);
    }
    return 0;
}
