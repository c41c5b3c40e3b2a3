// Output frames per second of CFsconvWrap::Convert in 2048-frame chunks, beside other
// resampler libraries doing the same job in the same run. A few pairs of rates are
// timed in detail against every peer, and the same pairs in mono against two peers;
// then every pair of different rates, mono and stereo, 16 and 24 bits, against those
// two; and the filter core against the most multiply-adds the processor can issue.
// Each figure is printed as a ratio to its peer.
#include <benchmark/benchmark.h>
#include <immintrin.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "bench/support/bench_measure.h"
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

constexpr int kChunkFrames = 2048;
constexpr int kChunks = 32;

struct RatePair {
    int in;
    int out;
};
constexpr RatePair kPairs[] = {{48000, 44100}, {44100, 48000}, {96000, 44100}, {8000, 48000}};
constexpr int kRates[] = {8000, 11025, 12000, 16000, 22050, 24000, 32000, 44100, 48000, 88200, 96000, 176400, 192000};

// What one resampler converts: rates, channel count and sample width.
struct Stream {
    RatePair rates;
    int channels;
    int bits;
};

std::string PairName(RatePair p) { return std::to_string(p.in) + "->" + std::to_string(p.out); }

std::string StreamName(const Stream &s)
{
    return PairName(s.rates) + (s.channels == 1 ? " mono " : " stereo ") + std::to_string(s.bits) + "-bit";
}

// One resampler fed interleaved chunks in its own sample layout (SampleBytes bytes a
// sample: 16-bit, packed 24-bit, or 24 bits in the top of 32); returns the output
// frames of one chunk.
class Resampler {
public:
    explicit Resampler(const Stream &s) : m_stream(s) {}
    virtual ~Resampler() = default;
    virtual int SampleBytes() const = 0;
    virtual size_t Convert(const uint8_t *in, size_t frames) = 0;

protected:
    size_t OutputRoom() const
    {
        return static_cast<size_t>(kChunkFrames) * static_cast<size_t>(m_stream.rates.out) /
                   static_cast<size_t>(m_stream.rates.in) +
               256;
    }
    Stream m_stream;
};
using Factory = std::function<std::unique_ptr<Resampler>(const Stream &)>;

class FsconvWrapResampler : public Resampler {
public:
    explicit FsconvWrapResampler(const Stream &s) : Resampler(s)
    {
        UINT chunk = 0;
        m_bReady = SUCCEEDED(m_wrap.Initialize(s.channels, s.rates.in, s.bits, s.rates.out, &chunk));
    }
    int SampleBytes() const override { return m_stream.bits / 8; }
    size_t Convert(const uint8_t *in, size_t frames) override
    {
        const UINT frameBytes = static_cast<UINT>(m_stream.channels * SampleBytes());
        BYTE *block = nullptr;
        UINT cb = 0;
        m_wrap.Convert(in, static_cast<UINT>(frames) * frameBytes, &block, &cb);
        CoTaskMemFree(block);
        return cb / frameBytes;
    }
    bool Ready() const { return m_bReady; }

private:
    CFsconvWrap m_wrap;
    bool m_bReady = false;
};

const std::vector<uint8_t> &Input(int rate, int channels, int sampleBytes);

// The filter core alone, with a chosen kernel. It reads the chunks in turn from its own
// planar float copy of the 16-bit input, so that its figure is the core's alone.
class CoreResampler : public Resampler {
public:
    CoreResampler(const Stream &s, fsconv_kernel kernel)
        : Resampler(s), m_pState(fsconv_create(s.rates.in, s.rates.out, s.channels, 4096, 0, 0)),
          m_out(static_cast<size_t>(s.channels)), m_in(static_cast<size_t>(s.channels))
    {
        if (kernel != nullptr) {
            m_pState->pKernel = kernel;
        }
        for (auto &plane : m_out) {
            plane.resize(static_cast<size_t>(fsconv_max_output(m_pState)));
            m_outPlanes.push_back(plane.data());
        }
        const auto *samples = reinterpret_cast<const int16_t *>(Input(s.rates.in, s.channels, 2).data());
        const auto C = static_cast<size_t>(s.channels);
        for (size_t i = 0; i < static_cast<size_t>(kChunkFrames) * kChunks; ++i) {
            for (size_t c = 0; c < C; ++c) {
                m_in[c].push_back(samples[C * i + c]);
            }
        }
    }
    ~CoreResampler() override { fsconv_destroy(m_pState); }
    int SampleBytes() const override { return 2; }
    size_t Convert(const uint8_t *, size_t frames) override
    {
        float **planes = fsconv_input_planes(m_pState);
        for (size_t c = 0; c < m_in.size(); ++c) {
            std::copy_n(m_in[c].begin() + static_cast<std::ptrdiff_t>(m_nChunk * kChunkFrames), frames, planes[c]);
        }
        m_nChunk = (m_nChunk + 1) % kChunks;
        return static_cast<size_t>(fsconv_process(m_pState, m_outPlanes.data(), static_cast<int32_t>(frames)));
    }
    // Multiply-adds of one output frame: 2H taps per channel.
    double TapsPerFrame() const { return 2.0 * m_pState->nHalfTaps * m_stream.channels; }

private:
    fsconv_state *m_pState;
    std::vector<std::vector<float>> m_out;
    std::vector<float *> m_outPlanes;
    std::vector<std::vector<float>> m_in;
    size_t m_nChunk = 0;
};

#ifdef HAVE_PEER_SOXR
class SoxrResampler : public Resampler {
public:
    SoxrResampler(const Stream &s, unsigned long recipe)
        : Resampler(s), m_out(OutputRoom() * 4 * static_cast<size_t>(s.channels))
    {
        const soxr_datatype_t type = s.bits == 16 ? SOXR_INT16_I : SOXR_INT32_I;
        const soxr_io_spec_t io = soxr_io_spec(type, type);
        const soxr_quality_spec_t q = soxr_quality_spec(recipe, 0);
        soxr_error_t error = nullptr;
        m_pSoxr = soxr_create(s.rates.in, s.rates.out, static_cast<unsigned>(s.channels), &error, &io, &q, nullptr);
    }
    ~SoxrResampler() override { soxr_delete(m_pSoxr); }
    int SampleBytes() const override { return m_stream.bits == 16 ? 2 : 4; }
    size_t Convert(const uint8_t *in, size_t frames) override
    {
        size_t done = 0;
        size_t produced = 0;
        soxr_process(m_pSoxr, in, frames, &done, m_out.data(), OutputRoom(), &produced);
        return produced;
    }

private:
    soxr_t m_pSoxr = nullptr;
    std::vector<uint8_t> m_out;
};
#endif

#ifdef HAVE_PEER_SWRESAMPLE
class SwrResampler : public Resampler {
public:
    explicit SwrResampler(const Stream &s) : Resampler(s), m_out(OutputRoom() * 4 * static_cast<size_t>(s.channels))
    {
        AVChannelLayout layout;
        av_channel_layout_default(&layout, s.channels);
        const AVSampleFormat format = s.bits == 16 ? AV_SAMPLE_FMT_S16 : AV_SAMPLE_FMT_S32;
        swr_alloc_set_opts2(&m_pSwr, &layout, format, s.rates.out, &layout, format, s.rates.in, 0, nullptr);
        swr_init(m_pSwr);
    }
    ~SwrResampler() override { swr_free(&m_pSwr); }
    int SampleBytes() const override { return m_stream.bits == 16 ? 2 : 4; }
    size_t Convert(const uint8_t *in, size_t frames) override
    {
        uint8_t *out = m_out.data();
        const int n = swr_convert(m_pSwr, &out, static_cast<int>(OutputRoom()), &in, static_cast<int>(frames));
        return n > 0 ? static_cast<size_t>(n) : 0;
    }

private:
    SwrContext *m_pSwr = nullptr;
    std::vector<uint8_t> m_out;
};
#endif

#ifdef HAVE_PEER_SAMPLERATE
class SrcResampler : public Resampler {
public:
    explicit SrcResampler(const Stream &s)
        : Resampler(s), m_dRatio(static_cast<double>(s.rates.out) / s.rates.in),
          m_in(static_cast<size_t>(kChunkFrames * s.channels)),
          m_outFloats(OutputRoom() * static_cast<size_t>(s.channels)), m_out(m_outFloats.size())
    {
        int error = 0;
        m_pSrc = src_new(SRC_SINC_FASTEST, s.channels, &error);
    }
    ~SrcResampler() override { src_delete(m_pSrc); }
    int SampleBytes() const override { return 2; }
    size_t Convert(const uint8_t *in, size_t frames) override
    {
        const int samples = static_cast<int>(frames) * m_stream.channels;
        src_short_to_float_array(reinterpret_cast<const short *>(in), m_in.data(), samples);
        SRC_DATA data{};
        data.data_in = m_in.data();
        data.data_out = m_outFloats.data();
        data.input_frames = static_cast<long>(frames);
        data.output_frames = static_cast<long>(OutputRoom());
        data.src_ratio = m_dRatio;
        src_process(m_pSrc, &data);
        src_float_to_short_array(m_outFloats.data(), m_out.data(),
                                 static_cast<int>(data.output_frames_gen * m_stream.channels));
        return static_cast<size_t>(data.output_frames_gen);
    }

private:
    SRC_STATE *m_pSrc = nullptr;
    double m_dRatio;
    std::vector<float> m_in;
    std::vector<float> m_outFloats;
    std::vector<short> m_out;
};
#endif

#ifdef HAVE_PEER_SPEEXDSP
class SpeexResampler : public Resampler {
public:
    SpeexResampler(const Stream &s, int quality) : Resampler(s), m_out(OutputRoom() * static_cast<size_t>(s.channels))
    {
        int error = 0;
        m_pSpeex = speex_resampler_init(static_cast<spx_uint32_t>(s.channels), static_cast<spx_uint32_t>(s.rates.in),
                                        static_cast<spx_uint32_t>(s.rates.out), quality, &error);
        speex_resampler_skip_zeros(m_pSpeex);
    }
    ~SpeexResampler() override { speex_resampler_destroy(m_pSpeex); }
    int SampleBytes() const override { return 2; }
    size_t Convert(const uint8_t *in, size_t frames) override
    {
        auto inLen = static_cast<spx_uint32_t>(frames);
        auto outLen = static_cast<spx_uint32_t>(OutputRoom());
        speex_resampler_process_interleaved_int(m_pSpeex, reinterpret_cast<const spx_int16_t *>(in), &inLen,
                                                m_out.data(), &outLen);
        return outLen;
    }

private:
    SpeexResamplerState *m_pSpeex = nullptr;
    std::vector<spx_int16_t> m_out;
};
#endif

// Two tones and some noise at about -6 dBFS, kChunks chunks long, as 16-bit samples
// (sampleBytes 2), packed 24-bit ones (3) or 24-bit ones in the top of 32 bits (4).
const std::vector<uint8_t> &Input(int rate, int channels, int sampleBytes)
{
    static std::map<std::tuple<int, int, int>, std::vector<uint8_t>> inputs;
    std::vector<uint8_t> &v = inputs[{rate, channels, sampleBytes}];
    if (!v.empty()) {
        return v;
    }
    std::mt19937 gen(static_cast<uint32_t>(rate));
    std::normal_distribution<double> noise(0.0, 300.0);
    const double scale = sampleBytes == 2 ? 1.0 : 256.0;
    const size_t frames = static_cast<size_t>(kChunkFrames) * kChunks;
    for (size_t i = 0; i < frames; ++i) {
        const double t = static_cast<double>(i) / rate;
        const double tone = 8000.0 * std::sin(2 * M_PI * 440.0 * t) + 6000.0 * std::sin(2 * M_PI * 3100.0 * t);
        for (int c = 0; c < channels; ++c) {
            const auto value = static_cast<int32_t>(scale * ((c == 0 ? 1.0 : 0.8) * tone + noise(gen)));
            const uint32_t bits = sampleBytes == 4 ? static_cast<uint32_t>(value) << 8 : static_cast<uint32_t>(value);
            for (int b = 0; b < sampleBytes; ++b) {
                v.push_back(static_cast<uint8_t>(bits >> (8 * b)));
            }
        }
    }
    return v;
}

const uint8_t *Chunk(const std::vector<uint8_t> &in, size_t chunk, const Stream &s, int sampleBytes)
{
    return in.data() + chunk * kChunkFrames * static_cast<size_t>(s.channels * sampleBytes);
}

void RunResampler(benchmark::State &state, const Factory &make, const Stream &s)
{
    std::unique_ptr<Resampler> r = make(s);
    if (!r) {
        state.SkipWithError("not available");
        return;
    }
    const std::vector<uint8_t> &in = Input(s.rates.in, s.channels, r->SampleBytes());
    size_t chunk = 0;
    double frames = 0;
    for (auto _ : state) {
        frames += static_cast<double>(r->Convert(Chunk(in, chunk, s, r->SampleBytes()), kChunkFrames));
        chunk = (chunk + 1) % kChunks;
    }
    state.counters["frames_per_second"] = benchmark::Counter(frames, benchmark::Counter::kIsRate);
}

struct Contender {
    std::string name;
    Factory make;
    bool peer;
};

std::unique_ptr<Resampler> MakeWrap(const Stream &s)
{
    auto r = std::make_unique<FsconvWrapResampler>(s);
    return r->Ready() ? std::move(r) : nullptr;
}

#ifdef HAVE_PEER_SOXR
std::unique_ptr<Resampler> MakeSoxrHQ(const Stream &s) { return std::make_unique<SoxrResampler>(s, SOXR_HQ); }
#endif
#ifdef HAVE_PEER_SWRESAMPLE
std::unique_ptr<Resampler> MakeSwr(const Stream &s) { return std::make_unique<SwrResampler>(s); }
#endif

std::vector<Contender> Contenders()
{
    std::vector<Contender> c;
    c.push_back({"CFsconvWrap", MakeWrap, false});
    c.push_back({"core_portable",
                 [](const Stream &s) { return std::make_unique<CoreResampler>(s, fsconv_kernel_portable); }, false});
    if (fsconv_avx2_supported()) {
        c.push_back({"core_avx2",
                     [](const Stream &s) { return std::make_unique<CoreResampler>(s, fsconv_kernel_avx2); }, false});
    }
#ifdef HAVE_PEER_SOXR
    c.push_back({"soxr_LQ", [](const Stream &s) { return std::make_unique<SoxrResampler>(s, SOXR_LQ); }, true});
    c.push_back({"soxr_HQ", MakeSoxrHQ, true});
#endif
#ifdef HAVE_PEER_SWRESAMPLE
    c.push_back({"swresample_default", MakeSwr, true});
#endif
#ifdef HAVE_PEER_SAMPLERATE
    c.push_back({"samplerate_SINC_FASTEST", [](const Stream &s) { return std::make_unique<SrcResampler>(s); }, true});
#endif
#ifdef HAVE_PEER_SPEEXDSP
    c.push_back({"speexdsp_q3", [](const Stream &s) { return std::make_unique<SpeexResampler>(s, 3); }, true});
    c.push_back({"speexdsp_q5", [](const Stream &s) { return std::make_unique<SpeexResampler>(s, 5); }, true});
#endif
    return c;
}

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
                m_rates[run.run_name.function_name] = it->second.value;
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }
    double Rate(const std::string &name) const
    {
        const auto it = m_rates.find(name);
        return it == m_rates.end() ? 0.0 : it->second;
    }

private:
    std::map<std::string, double> m_rates;
};

void PrintRatios(const RatioReporter &reporter, const std::vector<Contender> &contenders)
{
    std::printf(
        "\nStereo 16-bit: CFsconvWrap output frames per second, and its ratio to each peer (above 1: faster)\n");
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

double Seconds(std::chrono::steady_clock::time_point since)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// Output frames per second of each resampler over `chunks` chunks of its input (the
// input's chunks over again where there are more), in each of `rounds` rounds, the
// resamplers taking turns within a round (in a rotating order) so that a burst of other
// load falls on all of them alike. Entry [k][round] is resampler k's rate in that round.
std::vector<std::vector<double>> RatesInTurns(const std::vector<Resampler *> &rs, const Stream &s, size_t chunks,
                                              int rounds)
{
    std::vector<std::vector<double>> rates(rs.size());
    for (int round = -1; round < rounds; ++round) {
        for (size_t k = 0; k < rs.size(); ++k) {
            const size_t which = (k + static_cast<size_t>(round + 1)) % rs.size();
            Resampler *r = rs[which];
            const std::vector<uint8_t> &in = Input(s.rates.in, s.channels, r->SampleBytes());
            const auto begin = std::chrono::steady_clock::now();
            size_t frames = 0;
            for (size_t chunk = 0; chunk < chunks; ++chunk) {
                frames += r->Convert(Chunk(in, chunk % kChunks, s, r->SampleBytes()), kChunkFrames);
            }
            const double seconds = Seconds(begin);
            if (round >= 0) {
                rates[which].push_back(static_cast<double>(frames) / seconds);
            }
        }
    }
    return rates;
}

// The median of each resampler's rates over the rounds of RatesInTurns.
std::vector<double> TimeInTurns(const std::vector<Resampler *> &rs, const Stream &s, size_t chunks, int rounds)
{
    std::vector<double> medians;
    for (const std::vector<double> &r : RatesInTurns(rs, s, chunks, rounds)) {
        medians.push_back(Median(r));
    }
    return medians;
}

// Vector multiply-adds per second of one core: twelve independent chains of eight lanes,
// held in registers.
__attribute__((target("avx2,fma"))) double FmaPerSecond()
{
    constexpr int kIterations = 200000;
    constexpr int kChains = 12;
    __m256 acc[kChains];
    for (int k = 0; k < kChains; ++k) {
        acc[k] = _mm256_set1_ps(static_cast<float>(k));
    }
    const __m256 a = _mm256_set1_ps(0.999f);
    const __m256 b = _mm256_set1_ps(0.001f);
    const auto begin = std::chrono::steady_clock::now();
    for (int i = 0; i < kIterations; ++i) {
#pragma GCC unroll 12
        for (int k = 0; k < kChains; ++k) {
            acc[k] = _mm256_fmadd_ps(acc[k], a, b);
        }
    }
    const double seconds = Seconds(begin);
    float sum = 0.0f;
    for (int k = 0; k < kChains; ++k) {
        sum += _mm256_cvtss_f32(acc[k]);
    }
    benchmark::DoNotOptimize(sum);
    return kIterations * kChains / seconds;
}

// The fastest of a few short runs of FmaPerSecond: other load only ever slows one down.
double PeakFmaPerSecond()
{
    double peak = 0.0;
    for (int k = 0; k < 5; ++k) {
        peak = std::max(peak, FmaPerSecond());
    }
    return peak;
}

struct PairPeer {
    const char *name;
    Factory make;
    double target; // the ratio CFsconvWrap must exceed
};

std::vector<PairPeer> PairPeers()
{
    std::vector<PairPeer> peers;
#ifdef HAVE_PEER_SWRESAMPLE
    peers.push_back({"swresample_default", MakeSwr, 1.0});
#endif
#ifdef HAVE_PEER_SOXR
    peers.push_back({"soxr_HQ", MakeSoxrHQ, 3.0});
#endif
    return peers;
}

// The pairs of the detailed table, mono 16-bit: CFsconvWrap's ratio to each peer of
// the pair table beside its target, the median over rounds timed in turns and the
// range of the rounds' ratios.
void PrintMonoPairs()
{
    constexpr size_t kMonoChunks = 4 * kChunks;
    constexpr int kMonoRounds = 21;
    const std::vector<PairPeer> peers = PairPeers();
    if (peers.empty()) {
        return;
    }
    std::printf("\nMono 16-bit: CFsconvWrap output frames per second, and its ratio to each peer (above 1: faster) "
                "beside its target; median of %d rounds of %zu chunks timed in turns, and the range over the rounds\n",
                kMonoRounds, kMonoChunks);
    for (RatePair p : kPairs) {
        const Stream s{p, 1, 16};
        std::vector<std::unique_ptr<Resampler>> owned;
        owned.push_back(MakeWrap(s));
        for (const PairPeer &peer : peers) {
            owned.push_back(peer.make(s));
        }
        std::vector<Resampler *> rs;
        for (const auto &r : owned) {
            rs.push_back(r.get());
        }
        const std::vector<std::vector<double>> rates = RatesInTurns(rs, s, kMonoChunks, kMonoRounds);
        std::printf("%-14s CFsconvWrap %.3g", PairName(p).c_str(), Median(rates[0]));
        for (size_t k = 0; k < peers.size(); ++k) {
            std::vector<double> ratios;
            for (size_t round = 0; round < rates[0].size(); ++round) {
                ratios.push_back(rates[0][round] / rates[k + 1][round]);
            }
            const auto [low, high] = std::minmax_element(ratios.begin(), ratios.end());
            std::printf("  %s %.3g x%.2f (target > %.1f, rounds x%.2f..x%.2f)", peers[k].name, Median(rates[k + 1]),
                        Median(ratios), peers[k].target, *low, *high);
        }
        std::printf("\n");
        std::fflush(stdout);
    }
}

// The lowest ratio to one peer over the table, and where; how many cells miss the
// target, and in how many of those not even the multiply-add bound would reach it.
struct Worst {
    double ratio = 1e30;
    std::string where;
    int below = 0;
    int outOfReach = 0;
    std::vector<double> needed; // per missed cell: the share of the bound the target needs
};

// Every pair of different rates (equal rates are passed through unconverted), mono and
// stereo, 16 and 24 bits: one table per layout, input rates down, output rates across,
// each cell CFsconvWrap's ratio to each peer. A cell is out of reach of a target when
// the filter's 2H taps per channel and frame, at the processor's multiply-add bound
// (eight lanes per multiply-add), would still not exceed the peer by the target.
void PrintPairTable()
{
    const double peak = fsconv_avx2_supported() ? PeakFmaPerSecond() : 0.0;
    constexpr size_t kTableChunks = 12;
    constexpr int kTableRounds = 9;
    const std::vector<PairPeer> peers = PairPeers();
    if (peers.empty()) {
        return;
    }
    std::vector<Worst> worst(peers.size());
    std::printf("\nEvery pair of rates: CFsconvWrap's ratio to");
    for (const PairPeer &p : peers) {
        std::printf(" %s (target > %.1f)", p.name, p.target);
    }
    std::printf(", %zu chunks of %d frames, median of %d rounds\n", kTableChunks, kChunkFrames, kTableRounds);
    for (const int channels : {1, 2}) {
        for (const int bits : {16, 24}) {
            std::printf("\n%s %d-bit   in \\ out", channels == 1 ? "mono" : "stereo", bits);
            for (int out : kRates) {
                std::printf(" %10d", out);
            }
            std::printf("\n");
            for (int in : kRates) {
                std::printf("%21d", in);
                for (int out : kRates) {
                    if (in == out) {
                        std::printf(" %10s", "-");
                        continue;
                    }
                    const Stream s{{in, out}, channels, bits};
                    std::vector<std::unique_ptr<Resampler>> owned;
                    owned.push_back(MakeWrap(s));
                    for (const PairPeer &p : peers) {
                        owned.push_back(p.make(s));
                    }
                    std::vector<Resampler *> rs;
                    for (const auto &r : owned) {
                        rs.push_back(r.get());
                    }
                    const std::vector<double> rates = TimeInTurns(rs, s, kTableChunks, kTableRounds);
                    const double bound = peak * 8.0 / CoreResampler(s, nullptr).TapsPerFrame();
                    std::string cell;
                    for (size_t k = 0; k < peers.size(); ++k) {
                        const double ratio = rates[0] / rates[k + 1];
                        char text[16];
                        std::snprintf(text, sizeof text, "%s%.2f", k == 0 ? "" : "/", ratio);
                        cell += text;
                        if (ratio < worst[k].ratio) {
                            worst[k] = {ratio, StreamName(s), worst[k].below};
                        }
                        const bool bBelow = ratio <= peers[k].target;
                        worst[k].below += bBelow ? 1 : 0;
                        worst[k].outOfReach += bBelow && bound / rates[k + 1] <= peers[k].target ? 1 : 0;
                        if (bBelow) {
                            worst[k].needed.push_back(peers[k].target * rates[k + 1] / bound);
                        }
                    }
                    std::printf(" %10s", cell.c_str());
                }
                std::printf("\n");
                std::fflush(stdout);
            }
        }
    }
    for (size_t k = 0; k < peers.size(); ++k) {
        std::printf("worst ratio to %s: x%.2f at %s (target > %.1f; %d of %d cells at or below it", peers[k].name,
                    worst[k].ratio, worst[k].where.c_str(), peers[k].target, worst[k].below, 4 * 13 * 12);
        if (peak > 0.0) {
            std::printf(", %d of them out of reach even at the multiply-add bound", worst[k].outOfReach);
            if (!worst[k].needed.empty()) {
                std::printf("; the target needs a median %.2f of the bound there", Median(worst[k].needed));
            }
        }
        std::printf(")\n");
    }
}

// The filter core with the kernel it chooses, as a share of the bound that the
// processor's multiply-adds set: 2H taps per channel and output frame, eight lanes
// per multiply-add. The bound and the core are timed in turns.
void PrintFmaBound()
{
    if (!fsconv_avx2_supported()) {
        return;
    }
    struct Case {
        Stream stream;
        double target; // 0: none
    };
    const Case cases[] = {{{{48000, 44100}, 2, 16}, 0.6}, {{{48000, 44100}, 1, 16}, 0}, {{{44100, 48000}, 2, 16}, 0},
                          {{{44100, 48000}, 1, 16}, 0},   {{{96000, 48000}, 2, 16}, 0}, {{{96000, 48000}, 1, 16}, 0},
                          {{{48000, 24000}, 1, 16}, 0},   {{{22050, 44100}, 1, 16}, 0}};
    constexpr int kRounds = 15;
    std::printf("\nFilter core (kernel of its choice) as a share of its multiply-add bound, fastest of %d rounds of "
                "each, timed in turns\n",
                kRounds);
    for (const Case &c : cases) {
        CoreResampler core(c.stream, nullptr);
        // Other load only ever slows a run down: the fastest run of each is the least disturbed.
        double peak = 0.0;
        double rate = 0.0;
        for (int round = 0; round < kRounds; ++round) {
            peak = std::max(peak, PeakFmaPerSecond());
            rate = std::max(rate, TimeInTurns({&core}, c.stream, kChunks, 1)[0]);
        }
        const double bound = peak * 8.0 / core.TapsPerFrame();
        std::printf("%-28s %.2f of the bound", StreamName(c.stream).c_str(), rate / bound);
        if (c.target > 0) {
            std::printf(" (target >= %.1f)", c.target);
        }
        std::printf("\n");
    }
}

} // namespace

int main(int argc, char **argv)
{
    const std::vector<Contender> contenders = Contenders();
    for (RatePair p : kPairs) {
        for (const Contender &c : contenders) {
            const Stream s{p, 2, 16};
            benchmark::RegisterBenchmark((c.name + "/" + PairName(p)).c_str(),
                                         [make = c.make, s](benchmark::State &state) { RunResampler(state, make, s); });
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
    PrintMonoPairs();
    PrintFmaBound();
    PrintPairTable();
    return 0;
}
