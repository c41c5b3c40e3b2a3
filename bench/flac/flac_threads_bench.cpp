// The FLAC stream encoder of codecs/ against the `flac -5` command on the same
// 600 s of 48 kHz stereo 16-bit (sox synth: sweeps and pink noise), each in a
// child process of its own: wall and CPU time, peak resident memory. The
// encoder runs on every core, on one thread, and on two threads confined with
// `flac -5` to two cores. Each ratio is printed beside its target.
#include <sched.h>
#include <sndfile.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>

#include <FLAC/metadata.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "bench/support/bench_measure.h"
#include "codecs/flac/flac_fd_output.h"
#include "codecs/flac/flac_stream_encoder.h"

namespace {

// Times five ways of encoding one generated wave file and compares them. In each round main passes
// every variant as a callable to RunInChild, which forks, runs it and reads the child's resource
// usage. Only the exit status and that usage come back to the parent, so the encoded data is
// handed over through files in a temporary directory. Medians gathers the rounds, and main reads
// the encoder's outputs back for a byte comparison before it deletes the directory.
constexpr int kRuns = 3;
constexpr uint32_t kSeconds = 600;
// Has to agree with the `-r 48000` in main's sox command: EncodeFile gives this rate to the
// encoder without checking it against the file's header.
constexpr uint32_t kRate = 48000;
constexpr size_t kReadBytes = 16384; // what the converter hands an encoder at a time

// A default-constructed value means failure, which is what RunInChild returns when it cannot fork
// or wait. Times are in seconds.
struct Measure {
    double wall = 0.0;
    double cpu = 0.0;
    double rssMb = 0.0;
    bool bOk = false;
};

// One failed run clears bOk for good, while its figures still enter the lists, so bOk has to be
// checked before the medians mean anything.
struct Medians {
    std::vector<double> wall, cpu, rss;
    bool bOk = true;
    void Add(const Measure &m)
    {
        wall.push_back(m.wall);
        cpu.push_back(m.cpu);
        rss.push_back(m.rssMb);
        bOk = bOk && m.bOk;
    }
    Measure Get() const { return {Median(wall), Median(cpu), Median(rss), bOk}; }
};

double Seconds(const timeval &tv) { return static_cast<double>(tv.tv_sec) + static_cast<double>(tv.tv_usec) * 1e-6; }

// Runs fn in a child process, confined to the given CPUs when there are any;
// its wall time, CPU time (all its threads) and peak resident memory.
Measure RunInChild(const std::vector<int> &cpus, const std::function<bool()> &fn)
{
    // Started before the fork, so the wall time includes creating the child, any exec and the
    // exit.
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = fork();
    if (pid == 0) {
        if (!cpus.empty()) {
            cpu_set_t set;
            CPU_ZERO(&set);
            for (const int cpu : cpus) {
                CPU_SET(cpu, &set);
            }
            // Set in the child only, so the parent and later children keep their own mask. The
            // mask survives exec and is inherited by new threads, so it confines both the flac
            // command and the encoder's workers.
            sched_setaffinity(0, sizeof set, &set);
        }
        // _exit leaves stdio buffers copied from the parent unflushed, which would otherwise print
        // twice. After a successful exec this line is never reached and the status is flac's own.
        _exit(fn() ? 0 : 1);
    }
    int status = 0;
    rusage usage{};
    // wait4 reports the usage of this one child, where RUSAGE_CHILDREN would add up all earlier
    // runs.
    if (pid < 0 || wait4(pid, &status, 0, &usage) != pid) {
        return {};
    }
    Measure m;
    m.wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    m.cpu = Seconds(usage.ru_utime) + Seconds(usage.ru_stime);
    // Linux gives ru_maxrss in KiB, so 65536 becomes 64.0.
    m.rssMb = static_cast<double>(usage.ru_maxrss) / 1024.0;
    m.bOk = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return m;
}

bool RunFlacCommand(const std::string &input, const std::string &output)
{
    // Replaces the child process, so the usage measured is flac's, with no shell in between.
    // Control comes back only if exec fails.
    execlp("flac", "flac", "-5", "-s", "-f", "-o", output.c_str(), input.c_str(), static_cast<char *>(nullptr));
    return false;
}

// The metadata `flac -5` writes: a seek point every 10 s and 8192 bytes of padding.
bool EncodeFile(const std::string &input, const std::string &output, uint32_t nThreads)
{
    SF_INFO info{};
    SNDFILE *pIn = sf_open(input.c_str(), SFM_READ, &info);
    const int fd = open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (pIn == nullptr || fd < 0) {
        return false;
    }
    const auto nFrames = static_cast<uint64_t>(info.frames);
    FLAC__StreamMetadata *pSeekTable = FLAC__metadata_object_new(FLAC__METADATA_TYPE_SEEKTABLE);
    // The spacing is in samples: 10 * 48000 = 480000, which for 600 s (28800000 frames) makes 60
    // points.
    FLAC__metadata_object_seektable_template_append_spaced_points_by_samples(pSeekTable, 10 * kRate, nFrames);
    FLAC__metadata_object_seektable_template_sort(pSeekTable, true);
    FLAC__StreamMetadata *pPadding = FLAC__metadata_object_new(FLAC__METADATA_TYPE_PADDING);
    pPadding->length = 8192;
    const FlacEncoderConfig config{.nChannels = 2,
                                   .nBitsPerSample = 16,
                                   .nSampleRate = kRate,
                                   .nTotalFrames = nFrames,
                                   .metadata = {pSeekTable, pPadding},
                                   .nThreads = nThreads};
    CFlacFdOutput file(fd);
    CFlacStreamEncoder encoder;
    bool bOk = encoder.Open(config, file);
    std::vector<uint8_t> buffer(kReadBytes);
    // Reads raw bytes, not decoded samples: 16384 bytes are 4096 frames of 2 channels at 2 bytes.
    // bOk is tested first, so a failed Open or Write stops the reading.
    for (sf_count_t n; bOk && (n = sf_read_raw(pIn, buffer.data(), static_cast<sf_count_t>(buffer.size()))) > 0;) {
        bOk = encoder.Write(buffer.data(), static_cast<size_t>(n));
    }
    bOk = bOk && encoder.Finish();
    if (!bOk) {
        std::fprintf(stderr, "encoding failed: %s\n", encoder.Error().Text().c_str());
    }
    // Freed only after Finish, since the config handed the encoder plain pointers to both blocks.
    FLAC__metadata_object_delete(pSeekTable);
    FLAC__metadata_object_delete(pPadding);
    sf_close(pIn);
    // close stands first so that it runs even after a failed encode, and an error it reports fails
    // the run.
    return close(fd) == 0 && bOk;
}

std::vector<uint8_t> FileBytes(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The first two CPUs this process may run on.
std::vector<int> TwoCpus()
{
    // Starts from the allowed mask because CPUs 0 and 1 may be barred to this process: with 4, 5
    // and 6 allowed, the result is {4, 5}.
    cpu_set_t set;
    CPU_ZERO(&set);
    sched_getaffinity(0, sizeof set, &set);
    std::vector<int> cpus;
    for (int cpu = 0; cpu < CPU_SETSIZE && cpus.size() < 2; ++cpu) {
        if (CPU_ISSET(cpu, &set)) {
            cpus.push_back(cpu);
        }
    }
    return cpus;
}

void PrintRow(const char *pszName, const Measure &m)
{
    std::printf("  %-34s %7.3f %7.3f %8.1f\n", pszName, m.wall, m.cpu, m.rssMb);
}

} // namespace

int main()
{
    // The process id keeps simultaneous runs out of each other's files.
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("quarnel-bench-flac-threads-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    const std::string input = (dir / "input.wav").string();
    const std::string synth = "sox -n -r 48000 -c 2 -b 16 '" + input + "' synth " + std::to_string(kSeconds) +
                              " sine 200-2000 sine 300-1500 synth " + std::to_string(kSeconds) +
                              " pinknoise mix tremolo 2 40 gain -6";
    if (std::system(synth.c_str()) != 0) {
        std::fprintf(stderr, "sox could not make the input\n");
        return 1;
    }
    const auto nCores = static_cast<uint32_t>(sysconf(_SC_NPROCESSORS_ONLN));
    const std::vector<int> twoCpus = TwoCpus();
    const auto out = [&dir](const char *pszName) { return (dir / pszName).string(); };
    Medians command, all, one, command2, two;
    // The variants take turns, so a drift in machine load falls on all of them. Each round
    // overwrites the last one's outputs.
    for (int i = 0; i < kRuns; ++i) {
        command.Add(RunInChild({}, [&] { return RunFlacCommand(input, out("c.flac")); }));
        all.Add(RunInChild({}, [&] { return EncodeFile(input, out("all.flac"), nCores); }));
        one.Add(RunInChild({}, [&] { return EncodeFile(input, out("one.flac"), 1); }));
        command2.Add(RunInChild(twoCpus, [&] { return RunFlacCommand(input, out("c2.flac")); }));
        two.Add(RunInChild(twoCpus, [&] { return EncodeFile(input, out("two.flac"), 2); }));
    }
    // Must come before remove_all. Two comparisons against the one-thread file cover all three;
    // flac's own output is not compared.
    const bool bIdentical = FileBytes(out("all.flac")) == FileBytes(out("one.flac")) &&
                            FileBytes(out("two.flac")) == FileBytes(out("one.flac"));
    std::filesystem::remove_all(dir);
    if (!command.bOk || !all.bOk || !one.bOk || !command2.bOk || !two.bOk) {
        std::printf("a run failed\n");
        return 1;
    }
    const Measure c = command.Get(), a = all.Get(), o = one.Get(), c2 = command2.Get(), t = two.Get();
    std::printf("FLAC stream encoder, %u s of 48000 Hz stereo 16-bit (sox synth), median of %d runs\n", kSeconds,
                kRuns);
    std::printf("  %-34s %7s %7s %8s\n", "", "wall s", "CPU s", "RSS MB");
    PrintRow("flac -5", c);
    const std::string allName = "encoder, " + std::to_string(nCores) + " threads";
    PrintRow(allName.c_str(), a);
    PrintRow("encoder, 1 thread", o);
    PrintRow("flac -5 on 2 cores", c2);
    PrintRow("encoder, 2 threads on 2 cores", t);
    std::printf("  wall, %u threads / flac -5: %.3f (target <= 0.5 on 15 cores; this machine has %u)\n", nCores,
                a.wall / c.wall, nCores);
    std::printf("  CPU, %u threads / flac -5: %.3f (target <= 1.2: one serial encode's work and the joins)\n", nCores,
                a.cpu / c.cpu);
    // Divides by the confined flac run, not the free one, so both sides had the same two cores.
    std::printf("  wall, 2 threads / flac -5, both on 2 cores: %.3f (target <= 1.0: never slower than serial)\n",
                t.wall / c2.wall);
    std::printf("  CPU, 1 thread / flac -5: %.3f (target <= 1.05: a plain libFLAC encode)\n", o.cpu / c.cpu);
    std::printf("  peak RSS, %u threads: %.1f MB (target <= 64 MB), %.1fx flac -5's\n", nCores, a.rssMb,
                a.rssMb / c.rssMb);
    std::printf("  output of %u threads, 2 threads and 1 thread: %s\n", nCores, bIdentical ? "identical" : "DIFFERENT");
    // Missed targets do not affect the exit status; differing outputs do.
    return bIdentical ? 0 : 1;
}
