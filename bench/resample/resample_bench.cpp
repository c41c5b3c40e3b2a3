// Output frames per second of CFsconvWrap::Convert for stereo 16-bit audio in
// 2048-frame chunks, beside other resampler libraries doing the same job in the
// same run; a closing table gives each figure as a ratio to the peers.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "resample/fsconv_core.h"
#include "resample/fsconv_kernel.h"
#include "resample/fsconv_wrap.h"

#ifdef HAVE_PEER_SOXR
#include <soxr.h>
#endif
#ifdef HAVE_PEER_SWRESAMPLE
extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/samplefmt.h>
#include <libswresample/swresample.h>
}
#endif
#ifdef HAVE_PEER_SAMPLERATE
#include <samplerate.h>
#endif
#ifdef HAVE_PEER_SPEEXDSP
#include <speex/speex_resampler.h>
#endif

namespace {

constexpr int kChannels = 2;
constexpr int kChunkFrames = 2048;
constexpr int kChunks = 32;

struct RatePair {
    int in;
    int out;
};
constexpr RatePair kPairs[] = {{48000, 44100}, {44100, 48000}, {96000, 44100}, {8000, 48000}};

// One resampler fed 16-bit interleaved chunks; returns the output frames of one chunk.
class Resampler {
public:
    virtual ~Resampler() = default;
    virtual size_t Convert(const int16_t *in, size_t frames) = 0;
};
using Factory = std::function<std::unique_ptr<Resampler>(RatePair)>;

size_t OutputRoom(RatePair p) { return static_cast<size_t>(kChunkFrames) * static_cast<size_t>(p.out) / static_cast<size_t>(p.in) + 256; }

class FsconvWrapResampler : public Resampler {
public:
    explicit FsconvWrapResampler(RatePair p)
    {
        UINT chunk = 0;
        m_bReady = SUCCEEDED(m_Wrap.Initialize(kChannels, p.in, 16, p.out, &chunk));
    }
    size_t Convert(const int16_t *in, size_t frames) override
    {
        BYTE *block = nullptr;
        UINT cb = 0;
        m_Wrap.Convert(reinterpret_cast<const BYTE *>(in), static_cast<UINT>(frames * kChannels * 2), &block, &cb);
        CoTaskMemFree(block);
        return cb / (kChannels * 2);
    }
    bool Ready() const { return m_bReady; }

private:
    CFsconvWrap m_Wrap;
    bool m_bReady = false;
};

// The filter core alone, on planar floats, with a chosen kernel.
class CoreResampler : public Resampler {
public:
    CoreResampler(RatePair p, fsconv_kernel kernel) : m_pState(fsconv_create(p.in, p.out, kChannels, 4096, 0, 0))
    {
        m_pState->pKernel = kernel;
        for (auto &plane : m_Out) {
            plane.resize(static_cast<size_t>(fsconv_max_output(m_pState)));
        }
    }
    ~CoreResampler() override { fsconv_destroy(m_pState); }
    size_t Convert(const int16_t *in, size_t frames) override
    {
        float **planes = fsconv_input_planes(m_pState);
        for (size_t i = 0; i < frames; ++i) {
            planes[0][i] = in[2 * i];
            planes[1][i] = in[2 * i + 1];
        }
        float *out[kChannels] = {m_Out[0].data(), m_Out[1].data()};
        return static_cast<size_t>(fsconv_process(m_pState, out, static_cast<int32_t>(frames)));
    }

private:
    fsconv_state *m_pState;
    std::vector<float> m_Out[kChannels];
};

#ifdef HAVE_PEER_SOXR
class SoxrResampler : public Resampler {
public:
    SoxrResampler(RatePair p, unsigned long recipe) : m_Out(OutputRoom(p) * kChannels)
    {
        const soxr_io_spec_t io = soxr_io_spec(SOXR_INT16_I, SOXR_INT16_I);
        const soxr_quality_spec_t q = soxr_quality_spec(recipe, 0);
        soxr_error_t error = nullptr;
        m_pSoxr = soxr_create(p.in, p.out, kChannels, &error, &io, &q, nullptr);
    }
    ~SoxrResampler() override { soxr_delete(m_pSoxr); }
    size_t Convert(const int16_t *in, size_t frames) override
    {
        size_t done = 0;
        size_t produced = 0;
        soxr_process(m_pSoxr, in, frames, &done, m_Out.data(), m_Out.size() / kChannels, &produced);
        return produced;
    }

private:
    soxr_t m_pSoxr = nullptr;
    std::vector<int16_t> m_Out;
};
#endif

#ifdef HAVE_PEER_SWRESAMPLE
class SwrResampler : public Resampler {
public:
    explicit SwrResampler(RatePair p) : m_Out(OutputRoom(p) * kChannels)
    {
        AVChannelLayout stereo = AV_CHANNEL_LAYOUT_STEREO;
        swr_alloc_set_opts2(&m_pSwr, &stereo, AV_SAMPLE_FMT_S16, p.out, &stereo, AV_SAMPLE_FMT_S16, p.in, 0, nullptr);
        swr_init(m_pSwr);
    }
    ~SwrResampler() override { swr_free(&m_pSwr); }
    size_t Convert(const int16_t *in, size_t frames) override
    {
        auto *out = reinterpret_cast<uint8_t *>(m_Out.data());
        const auto *src = reinterpret_cast<const uint8_t *>(in);
        const int n = swr_convert(m_pSwr, &out, static_cast<int>(m_Out.size() / kChannels), &src, static_cast<int>(frames));
        return n > 0 ? static_cast<size_t>(n) : 0;
    }

private:
    SwrContext *m_pSwr = nullptr;
    std::vector<int16_t> m_Out;
};
#endif

#ifdef HAVE_PEER_SAMPLERATE
class SrcResampler : public Resampler {
public:
    explicit SrcResampler(RatePair p)
        : m_dRatio(static_cast<double>(p.out) / p.in), m_In(kChunkFrames * kChannels), m_OutFloats(OutputRoom(p) * kChannels),
          m_Out(m_OutFloats.size())
    {
        int error = 0;
        m_pSrc = src_new(SRC_SINC_FASTEST, kChannels, &error);
    }
    ~SrcResampler() override { src_delete(m_pSrc); }
    size_t Convert(const int16_t *in, size_t frames) override
    {
        src_short_to_float_array(in, m_In.data(), static_cast<int>(frames * kChannels));
        SRC_DATA data{};
        data.data_in = m_In.data();
        data.data_out = m_OutFloats.data();
        data.input_frames = static_cast<long>(frames);
        data.output_frames = static_cast<long>(m_OutFloats.size() / kChannels);
        data.src_ratio = m_dRatio;
        src_process(m_pSrc, &data);
        src_float_to_short_array(m_OutFloats.data(), m_Out.data(), static_cast<int>(data.output_frames_gen * kChannels));
        return static_cast<size_t>(data.output_frames_gen);
    }

private:
    SRC_STATE *m_pSrc = nullptr;
    double m_dRatio;
    std::vector<float> m_In;
    std::vector<float> m_OutFloats;
    std::vector<short> m_Out;
};
#endif

#ifdef HAVE_PEER_SPEEXDSP
class SpeexResampler : public Resampler {
public:
    SpeexResampler(RatePair p, int quality) : m_Out(OutputRoom(p) * kChannels)
    {
        int error = 0;
        m_pSpeex = speex_resampler_init(kChannels, static_cast<spx_uint32_t>(p.in), static_cast<spx_uint32_t>(p.out),
                                        quality, &error);
        speex_resampler_skip_zeros(m_pSpeex);
    }
    ~SpeexResampler() override { speex_resampler_destroy(m_pSpeex); }
    size_t Convert(const int16_t *in, size_t frames) override
    {
        auto inLen = static_cast<spx_uint32_t>(frames);
        auto outLen = static_cast<spx_uint32_t>(m_Out.size() / kChannels);
        speex_resampler_process_interleaved_int(m_pSpeex, in, &inLen, m_Out.data(), &outLen);
        return outLen;
    }

private:
    SpeexResamplerState *m_pSpeex = nullptr;
    std::vector<spx_int16_t> m_Out;
};
#endif

// Two tones and some noise at about -6 dBFS, stereo, kChunks chunks long.
const std::vector<int16_t> &Input(int rate)
{
    static std::map<int, std::vector<int16_t>> inputs;
    std::vector<int16_t> &v = inputs[rate];
    if (v.empty()) {
        std::mt19937 gen(static_cast<uint32_t>(rate));
        std::normal_distribution<double> noise(0.0, 300.0);
        const size_t frames = static_cast<size_t>(kChunkFrames) * kChunks;
        for (size_t i = 0; i < frames; ++i) {
            const double t = static_cast<double>(i) / rate;
            const double tone = 8000.0 * std::sin(2 * M_PI * 440.0 * t) + 6000.0 * std::sin(2 * M_PI * 3100.0 * t);
            v.push_back(static_cast<int16_t>(tone + noise(gen)));
            v.push_back(static_cast<int16_t>(0.8 * tone + noise(gen)));
        }
    }
    return v;
}

void RunResampler(benchmark::State &state, const Factory &make, RatePair p)
{
    const std::vector<int16_t> &in = Input(p.in);
    std::unique_ptr<Resampler> r = make(p);
    if (!r) {
        state.SkipWithError("not available");
        return;
    }
    size_t chunk = 0;
    double frames = 0;
    for (auto _ : state) {
        frames += static_cast<double>(r->Convert(in.data() + chunk * kChunkFrames * kChannels, kChunkFrames));
        chunk = (chunk + 1) % kChunks;
    }
    state.counters["frames_per_second"] = benchmark::Counter(frames, benchmark::Counter::kIsRate);
}

struct Contender {
    std::string name;
    Factory make;
    bool peer;
};

std::vector<Contender> Contenders()
{
    std::vector<Contender> c;
    c.push_back({"CFsconvWrap", [](RatePair p) -> std::unique_ptr<Resampler> {
                     auto r = std::make_unique<FsconvWrapResampler>(p);
                     return r->Ready() ? std::move(r) : nullptr;
                 },
                 false});
    c.push_back({"core_portable",
                 [](RatePair p) { return std::make_unique<CoreResampler>(p, fsconv_kernel_portable); }, false});
    if (fsconv_avx2_supported()) {
        c.push_back({"core_avx2", [](RatePair p) { return std::make_unique<CoreResampler>(p, fsconv_kernel_avx2); },
                     false});
    }
#ifdef HAVE_PEER_SOXR
    c.push_back({"soxr_LQ", [](RatePair p) { return std::make_unique<SoxrResampler>(p, SOXR_LQ); }, true});
    c.push_back({"soxr_HQ", [](RatePair p) { return std::make_unique<SoxrResampler>(p, SOXR_HQ); }, true});
#endif
#ifdef HAVE_PEER_SWRESAMPLE
    c.push_back({"swresample_default", [](RatePair p) { return std::make_unique<SwrResampler>(p); }, true});
#endif
#ifdef HAVE_PEER_SAMPLERATE
    c.push_back({"samplerate_SINC_FASTEST", [](RatePair p) { return std::make_unique<SrcResampler>(p); }, true});
#endif
#ifdef HAVE_PEER_SPEEXDSP
    c.push_back({"speexdsp_q3", [](RatePair p) { return std::make_unique<SpeexResampler>(p, 3); }, true});
    c.push_back({"speexdsp_q5", [](RatePair p) { return std::make_unique<SpeexResampler>(p, 5); }, true});
#endif
    return c;
}

std::string PairName(RatePair p) { return std::to_string(p.in) + "->" + std::to_string(p.out); }

// Console output as usual, keeping each benchmark's median frames per second over
// its repetitions for the ratio table.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run> &runs) override
    {
        for (const Run &run : runs) {
            const auto it = run.counters.find("frames_per_second");
            const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
            if (!run.error_occurred && median && it != run.counters.end()) {
                m_Rates[run.run_name.function_name] = it->second.value;
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }
    double Rate(const std::string &name) const
    {
        const auto it = m_Rates.find(name);
        return it == m_Rates.end() ? 0.0 : it->second;
    }

private:
    std::map<std::string, double> m_Rates;
};

void PrintRatios(const RatioReporter &reporter, const std::vector<Contender> &contenders)
{
    std::printf("\nCFsconvWrap output frames per second, and its ratio to each peer (above 1: faster)\n");
    for (RatePair p : kPairs) {
        const double ours = reporter.Rate("CFsconvWrap/" + PairName(p));
        if (ours <= 0.0) {
            continue;
        }
        std::printf("%-14s CFsconvWrap %.3g", PairName(p).c_str(), ours);
        for (const Contender &c : contenders) {
            const double theirs = reporter.Rate(c.name + "/" + PairName(p));
            if (c.peer && theirs > 0.0) {
                std::printf("  %s %.3g (x%.2f)", c.name.c_str(), theirs, ours / theirs);
            }
        }
        std::printf("\n");
    }
}

}  // namespace

int main(int argc, char **argv)
{
    const std::vector<Contender> contenders = Contenders();
    for (RatePair p : kPairs) {
        for (const Contender &c : contenders) {
            benchmark::RegisterBenchmark((c.name + "/" + PairName(p)).c_str(),
                                         [make = c.make, p](benchmark::State &state) { RunResampler(state, make, p); });
        }
    }
    // Defaults for a shared machine: repetitions in random order, so that a burst of
    // other load falls on all contenders alike, and their medians. Later flags override.
    std::vector<char *> args{argv[0]};
    std::string defaults[] = {"--benchmark_repetitions=9", "--benchmark_enable_random_interleaving=true",
                              "--benchmark_report_aggregates_only=true", "--benchmark_min_time=0.1"};
    for (std::string &d : defaults) {
        args.push_back(d.data());
    }
    args.insert(args.end(), argv + 1, argv + argc);
    int count = static_cast<int>(args.size());
    benchmark::Initialize(&count, args.data());
    if (benchmark::ReportUnrecognizedArguments(count, args.data())) {
        return 1;
    }
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    PrintRatios(reporter, contenders);
    return 0;
}
