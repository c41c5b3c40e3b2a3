// The three bundled encoders through the converter module against the command
// each one's library ships with, on the same 180 s of 44100 Hz stereo 16-bit
// material: Ogg Vorbis at level 4 against `oggenc -q 5`, Ogg Opus at
// 128 kbit/s against `opusenc --bitrate 128`, AAC at 192 kbit/s against
// `ffmpeg -c:a aac -b:a 192k`. Prints the CPU-time medians and their ratio
// beside the target (at most 1.05: the codec does the work, the glue adds nothing).

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <numbers>
#include <string>
#include <vector>

#include "bench/support/bench_measure.h"
#include "tests/support/graph_runner.h"
#include "tests/support/module_fixture.h"
#include "tests/support/pcm_data.h"

namespace {

constexpr int kRuns = 5;
constexpr UINT kSeconds = 180;
constexpr double kTarget = 1.05;
const PcmFormat kFormat{44100, 2, 16};

struct BenchCase {
    const char *pszName;
    DWORD dwFormat;
    DWORD dwBitRate; // 0: the format's default
    const char *pszExtension;
    const char *pszPeer; // the peer command; %1 is the input, %2 the output
    const char *pszPeerName;
};

const BenchCase kCases[] = {
    {"Ogg Vorbis, level 4", QCONV_FORMAT_VALUE(1, 16), 0, ".ogg", "oggenc -Q -q 5 -o %2 %1", "oggenc -q 5"},
    {"Ogg Opus, 128 kbit/s", QCONV_FORMAT_VALUE(4, 16), 128000, ".opus", "opusenc --quiet --bitrate 128 %1 %2",
     "opusenc --bitrate 128"},
    {"AAC in MP4, 192 kbit/s", QCONV_FORMAT_VALUE(0x1004, 2), 192000, ".m4a",
     "ffmpeg -v error -y -threads 1 -i %1 -c:a aac -b:a 192k %2", "ffmpeg -c:a aac -b:a 192k"},
};

// Music-like material: a few partials per channel with a slow tremolo and a little noise.
std::vector<BYTE> MakeMaterial(UINT nFrames)
{
    std::vector<int32_t> samples(static_cast<size_t>(nFrames) * kFormat.nChannels);
    uint32_t state = 12345;
    for (UINT frame = 0; frame < nFrames; ++frame) {
        const double t = static_cast<double>(frame) / kFormat.nRate;
        for (UINT channel = 0; channel < kFormat.nChannels; ++channel) {
            double value = 0.0;
            for (int partial = 1; partial <= 4; ++partial) {
                value += std::sin(2.0 * std::numbers::pi * 110.0 * (channel + 2) * partial * t) / (partial * 2.0);
            }
            value *= 0.6 + 0.3 * std::sin(2.0 * std::numbers::pi * 0.5 * t);
            state = state * 1664525u + 1013904223u;
            value += (static_cast<double>(state >> 8) / 16777216.0 - 0.5) * 0.02;
            samples[static_cast<size_t>(frame) * kFormat.nChannels + channel] =
                static_cast<int32_t>(std::lround(value * 0.7 * 32767.0));
        }
    }
    return PcmBytes(samples, kFormat.nBits);
}

double RunSeconds(const std::function<bool()> &run)
{
    const double start = CpuSeconds();
    return run() ? CpuSeconds() - start : -1.0;
}

bool ConvertThroughModule(const BenchCase &c, const std::vector<BYTE> &pcm, const std::string &path)
{
    CComPtr<IBaseFilter> pFilter;
    CoCreateInstance(CLSID_QuarnelConverter, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter, pFilter.PutVoid());
    const auto pControl = pFilter.Query<IQuarnelConv10>(IID_IQuarnelConv10);
    CComPtr<IPin> pInput;
    if (!pControl || FAILED(pFilter->FindPin(u"Input", pInput.Put()))) {
        return false;
    }
    pControl->SetOutputFormatValue(c.dwFormat);
    pControl->SetOutputSampleRate(kFormat.nRate);
    pControl->SetOutputChannels(kFormat.nChannels);
    pControl->SetBitRateLevel(4);
    if (c.dwBitRate != 0) {
        pControl->SetBitRate(c.dwBitRate);
    }
    pControl->SetOutputPath(Wide(path).c_str());
    // Samples of 100 ms, as a host's source typically delivers them.
    const StreamResult result = StreamThrough(pFilter.Get(), pInput.Get(), kFormat, pcm, {17640});
    return result.hrConnect == S_OK && pControl->EndWriting() == S_OK;
}

bool RunPeer(const BenchCase &c, const std::string &input, const std::string &output)
{
    std::string command = c.pszPeer;
    command.replace(command.find("%1"), 2, "'" + input + "'");
    command.replace(command.find("%2"), 2, "'" + output + "'");
    return std::system((command + " 2>/dev/null").c_str()) == 0;
}

} // namespace

int main()
{
    CTestEnvironment env;
    CConverterModule converter;
    CConverterModule components(CConverterModule::ComponentsPath());
    CConverterModule mp4(CConverterModule::Mp4Path());
    if (FAILED(converter.Register()) || FAILED(components.Register()) || FAILED(mp4.Register())) {
        std::printf("cannot register the modules\n");
        return 1;
    }
    const std::vector<BYTE> pcm = MakeMaterial(kFormat.nRate * kSeconds);
    const std::string wavePath = env.Path("input.wav");
    WriteWaveFile(wavePath, kFormat.nRate, kFormat.nChannels, kFormat.nBits, pcm);
    std::printf("%u s of 44100 Hz stereo 16-bit, CPU time, median of %d runs\n", kSeconds, kRuns);
    for (const BenchCase &c : kCases) {
        std::vector<double> module;
        std::vector<double> peer;
        const std::string outPath = env.Path(std::string("out") + c.pszExtension);
        // The two take turns, so that a change in the machine's load falls on both.
        for (int i = 0; i < kRuns; ++i) {
            module.push_back(RunSeconds([&] { return ConvertThroughModule(c, pcm, outPath); }));
            peer.push_back(RunSeconds([&] { return RunPeer(c, wavePath, outPath); }));
        }
        if (*std::min_element(module.begin(), module.end()) < 0 || *std::min_element(peer.begin(), peer.end()) < 0) {
            std::printf("%s: a run failed\n", c.pszName);
            continue;
        }
        const double ratio = Median(module) / Median(peer);
        std::printf("  %-24s module %6.3f s   %-26s %6.3f s   ratio %.3f (target <= %.2f)%s\n", c.pszName,
                    Median(module), c.pszPeerName, Median(peer), ratio, kTarget, ratio <= kTarget ? "" : "  MISSED");
    }
    return 0;
}
