// A sync of a library that is already in step: 2000 recorded sources and their
// outputs on disk, checked in one call (open the record, stat source and output,
// compare; no content is read). Prints the median wall-clock and CPU time.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench/support/bench_measure.h"
#include "host/library/sync_record.h"
#include "tests/support/temp_folder.h"

namespace {

namespace fs = std::filesystem;

// main builds the library once under a temporary folder, then times kRuns rounds of opening its
// record and checking the same candidates. MakeLibrary gives Record and the returned candidates
// the same paths and settings, so that each entry can be found in step later. A failed step, or a
// verdict other than UpToDate, ends the program with code 1 before any figure is printed.
constexpr int kFiles = 2000;
constexpr int kRuns = 9;
constexpr const char *kSettings = "flac -l 5 --name {artist}/{album}/{track:02} {title}";

void WriteFile(const fs::path &path, size_t cbSize)
{
    fs::create_directories(path.parent_path());
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before its caller goes on to stat it.
    std::ofstream(path, std::ios::binary) << std::string(cbSize, 'a');
}

// The library, recorded as a first sync leaves it.
std::vector<CSyncCandidate> MakeLibrary(CSyncRecord &record, const fs::path &src, const fs::path &dst)
{
    std::vector<CSyncCandidate> candidates;
    for (int i = 0; i < kFiles; ++i) {
        // Album numbers run on across artists, so no two paths collide: i = 1234 gives "Artist
        // 6/Album 123/4 Title.wav".
        const std::string folder = "Artist " + std::to_string(i / 200) + "/Album " + std::to_string(i / 10);
        const std::string source = folder + "/" + std::to_string(i % 10) + " Title.wav";
        const std::string output = folder + "/" + std::to_string(i % 10) + " Title.flac";
        WriteFile(src / source, 4096);
        WriteFile(dst / output, 2048);
        // Stamped only after the source is written, since a later write could make the recorded
        // stamp stale.
        const std::optional<CFileStamp> stamp = StatFileStamp((src / source).string());
        if (!stamp || !record.Record({source, output, *stamp, kSettings, ESyncKind::Converted}).empty()) {
            std::fprintf(stderr, "cannot make the library in %s\n", src.c_str());
            std::exit(1);
        }
        candidates.push_back({source, output, kSettings});
    }
    return candidates;
}

} // namespace

int main()
{
    const CTempFolder folder("quarnel-bench");
    const fs::path src = folder.Path() / "src";
    const fs::path dst = folder.Path() / "dst";
    fs::create_directories(src);
    fs::create_directories(dst);
    std::string error;
    std::vector<CSyncCandidate> candidates;
    // The record lives only as long as this if statement, so it is closed before the first timed
    // run opens it again.
    if (std::unique_ptr<CSyncRecord> record = CSyncRecord::Open(src.string(), dst.string(), error)) {
        candidates = MakeLibrary(*record, src, dst);
    } else {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    std::vector<double> wall;
    std::vector<double> cpu;
    for (int run = 0; run < kRuns; ++run) {
        // The wall clock starts before the CPU clock and is read after it, so the wall time
        // encloses the CPU time. Both are read while the record is still open, which leaves
        // closing it out of the figures.
        const auto start = std::chrono::steady_clock::now();
        const double dCpuStart = CpuSeconds();
        std::unique_ptr<CSyncRecord> record = CSyncRecord::Open(src.string(), dst.string(), error);
        std::vector<ESyncVerdict> verdicts;
        // The order matters: a null record stops the test before Check is called on it, and
        // verdicts are counted only once Check has returned no error.
        if (!record || !(error = record->Check(candidates, verdicts)).empty() ||
            std::count(verdicts.begin(), verdicts.end(), ESyncVerdict::UpToDate) != kFiles) {
            std::fprintf(stderr, "the check failed: %s\n", error.c_str());
            return 1;
        }
        cpu.push_back(CpuSeconds() - dCpuStart);
        wall.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    std::printf("sync record, %d files in step: open and check in %.1f ms wall, %.1f ms CPU (median of %d)\n", kFiles,
                Median(wall) * 1e3, Median(cpu) * 1e3, kRuns);
    return 0;
}
