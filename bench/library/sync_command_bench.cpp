// quarnel sync over a library already in step, as a user runs it: a tree of
// 2000 short WAVE files in 200 folders synced to FLAC once, then the whole
// command timed again and again, deciding "nothing to do" (walk, stat,
// record, no content read, no converter loaded). Goal: under 1 s.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/support/bench_measure.h"
#include "bench/support/bench_process.h"
#include "tests/support/temp_folder.h"

namespace {

namespace fs = std::filesystem;

constexpr int kFiles = 2000;
constexpr int kRuns = 7;
constexpr double kGoalSeconds = 1.0;

void MakeLibrary(const fs::path &src)
{
    const std::vector<BYTE> pcm(4 * 441, 0x11); // 10 ms of 16-bit stereo
    for (int i = 0; i < kFiles; ++i) {
        const fs::path folder = src / ("Artist " + std::to_string(i / 100)) / ("Album " + std::to_string(i / 10));
        fs::create_directories(folder);
        WriteWaveFile((folder / (std::to_string(i % 10) + " Title.wav")).string(), 44100, 2, 16, pcm);
    }
}

} // namespace

int main()
{
    const CTempFolder folder("quarnel-bench-sync");
    setenv("QUARNEL_REGISTRY", (folder.Path() / ".registry").c_str(), 1);
    const fs::path src = folder.Path() / "src";
    const std::string dst = (folder.Path() / "dst").string();
    MakeLibrary(src);
    const std::vector<std::string> sync = {QUARNEL_EXE, "sync", "-q", "-f", "flac", src.string(), dst};
    Run(sync);
    std::vector<double> wall;
    std::vector<double> cpu;
    for (int run = 0; run < kRuns; ++run) {
        const CRunCost cost = Run(sync);
        wall.push_back(cost.dWall);
        cpu.push_back(cost.dCpu);
    }
    const double dWall = Median(wall);
    std::printf("quarnel sync, %d files in step: nothing to do in %.0f ms wall, %.0f ms CPU (median of %d; goal "
                "< %.0f ms): %s\n",
                kFiles, dWall * 1e3, Median(cpu) * 1e3, kRuns, kGoalSeconds * 1e3,
                dWall < kGoalSeconds ? "met" : "missed");
    return 0;
}
