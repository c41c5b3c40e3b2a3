/*
 * Spreads the conversions of a plan over worker threads that take the next index from one atomic
 * counter. Each index taken first waits for the earlier conversion that may hold the same output,
 * then runs through a CConversionJob or the caller's IConversionWork, and is then settled with
 * m_claims. Results end in Count, which feeds the shared counters and the JSON lines; files held
 * for an album get there later, through m_albums. After the workers are joined, the counters
 * decide the summary and the exit code.
 */
#include "host/convert/conversion_runner.h"

#include <sched.h>
#include <unistd.h>

#include <qrt/com.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "host/convert/album_finisher.h"
#include "host/convert/album_loudness.h"
#include "host/convert/conversion_job.h"
#include "host/convert/output_claims.h"
#include "host/convert/stop_request.h"

namespace {

// The cores this process may run on (taskset and cpusets narrow them).
unsigned CoreCount()
{
    // The affinity call can fail, for one when the machine has more CPUs than cpu_set_t holds;
    // hardware_concurrency may in turn return 0, hence the floor of 1.
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0) {
        return static_cast<unsigned>(std::max(1, CPU_COUNT(&set)));
    }
    return std::max(1u, std::thread::hardware_concurrency());
}

unsigned WorkerCount(const CConvertOptions &options, size_t nConversions)
{
    // No more workers than files: 8 jobs for 3 conversions give 3. An empty plan gives 0, which
    // Run and EncoderThreadCount both cope with.
    unsigned nWanted = options.jobs != 0 ? options.jobs : CoreCount();
    return static_cast<unsigned>(std::min<size_t>(nWanted, nConversions));
}

bool GroupsAlbums(const CConvertOptions &options)
{
    return options.replayGain == EReplayGainMode::Album || options.bLoudnessAlbum;
}

CAlbumGroups AlbumsOf(const CConversionPlan &plan, const CConvertOptions &options)
{
    return GroupsAlbums(options) ? GroupAlbums(plan, options.albumBy) : CAlbumGroups{};
}

// The cores the batch's other conversions leave to one conversion's encoder:
// a single file gets them all, a batch of as many files as cores one each.
unsigned EncoderThreadCount(unsigned nWorkers) { return std::max(1u, CoreCount() / std::max(1u, nWorkers)); }

class CConversionRunner {
public:
    CConversionRunner(const CConversionPlan &plan, const CConvertOptions &options, const CConverterFactory &factory,
                      IConversionWork *pWork)
        : m_plan(plan), m_options(options), m_factory(factory), m_pWork(pWork), m_claims(plan),
          m_console(plan.conversions.size(), options.bProgress || isatty(STDERR_FILENO) != 0, options.bQuiet),
          m_albums(AlbumsOf(plan, options))
    {
        // Planned before any worker starts, so the threads only read m_albumGains and pointers
        // into it stay valid. When the condition fails the vector stays empty, which RunConversion
        // takes as no album gain.
        if (options.bLoudnessAlbum && options.loudnessLufs && !options.bDryRun) {
            m_albumGains = PlanAlbumGains(plan, AlbumsOf(plan, options), *options.loudnessLufs, options.truePeakDbtp);
        }
    }

    int Run()
    {
        const unsigned nWorkers = WorkerCount(m_options, m_plan.conversions.size());
        // Whole division with a floor of 1: 8 cores and 3 workers give 2 encoder threads each, 4
        // cores and 8 workers give 1. Set before the threads start, as they read it without a
        // lock.
        m_nEncoderThreads = EncoderThreadCount(nWorkers);
        std::vector<std::thread> workers;
        // Counts from 1 because the calling thread is a worker too: 3 workers mean 2 new threads.
        for (unsigned i = 1; i < nWorkers; ++i) {
            workers.emplace_back([this] { WorkerThread(); });
        }
        // Runs without the CoInitializeEx of WorkerThread; COM on this thread is left to the
        // caller of RunConversions.
        WorkLoop();
        for (std::thread &worker : workers) {
            worker.join();
        }
        if (m_options.bDryRun) {
            // Copied files are counted in m_nConverted as well, so they are taken off to get those
            // to convert.
            const size_t nCopied = m_nCopied.load();
            m_console.PrintInfo("dry run: " + std::to_string(m_nConverted.load() - nCopied) + " to convert, " +
                                (nCopied != 0 ? std::to_string(nCopied) + " to copy, " : std::string()) +
                                std::to_string(m_nSkipped.load()) + " to skip, " + std::to_string(m_nFailed.load()) +
                                " that would fail; nothing was written");
        } else {
            m_console.PrintSummary();
        }
        if (const int nSignal = StopSignal()) {
            m_nStopped += m_albums.Held();
            ReportStop(nSignal);
            // The shell's convention for a process ended by a signal: SIGINT, number 2, gives 130.
            return 128 + nSignal;
        }
        // Skipped files do not count as failures, so a run that skipped everything still returns
        // 0.
        return m_nFailed == 0 ? 0 : 1;
    }

private:
    void WorkerThread()
    {
        // COM is set up per thread, and taken down only once WorkLoop has returned and its jobs
        // are destroyed.
        CoInitializeEx(nullptr, COINIT_MULTITHREADED);
        WorkLoop();
        CoUninitialize();
    }

    // Once a stop signal came, the conversions taken are settled without being run.
    void WorkLoop()
    {
        // The atomic increment gives each index to one thread, in rising order, so an earlier
        // conversion that this one waits for has already been taken.
        for (size_t i = m_nNext++; i < m_plan.conversions.size(); i = m_nNext++) {
            const std::string holder = StopSignal() == 0 ? m_claims.WaitForHolder(i) : std::string();
            // The signal is asked for again because it may have come during the wait.
            const bool bHolds = StopSignal() == 0 && RunConversion(i, holder);
            // Reached for every index taken, run or not, since a later conversion with the same
            // output may be waiting for this answer.
            m_claims.Settle(i, bHolds);
        }
    }

    // Runs one conversion and counts and reports its result; true when its
    // output is there: written, or (with -n) left as it was.
    bool RunConversion(size_t nConversion, const std::string &outputHolder)
    {
        // The caller's work replaces the job entirely, so the album handling below does not apply
        // to it.
        if (m_pWork != nullptr) {
            return Count(m_pWork->Run(nConversion, outputHolder, m_console));
        }
        CConversionJob job(m_plan.conversions[nConversion], outputHolder, m_options, m_factory, m_console, nConversion,
                           m_nEncoderThreads);
        if (!m_albumGains.empty()) {
            job.UseAlbumGain(&m_albumGains[nConversion]);
        }
        const bool bAlbumMember = m_options.replayGain == EReplayGainMode::Album && m_albums.IsMember(nConversion);
        if (bAlbumMember) {
            job.JoinAlbum();
        }
        const CConversionResult result = job.Run();
        if (!bAlbumMember) {
            return Count(result);
        }
        // A member taken from the job means its result is held back until the album is complete;
        // without one the result is final and is counted at once.
        std::unique_ptr<CAlbumMember> pMember = job.TakeAlbumMember();
        const bool bHeld = pMember != nullptr;
        if (!bHeld) {
            Count(result);
        }
        // Settle is called even with a null member, so that the album hears of each of its files.
        // What it returns may include files that other threads converted.
        for (const CConversionResult &finished : m_albums.Settle(nConversion, std::move(pMember))) {
            ReportAlbumFile(finished);
        }
        return bHeld || result.bKeptExisting;
    }

    // A file of an album once the album is complete: what moving it into place found, and its count.
    void ReportAlbumFile(const CConversionResult &result)
    {
        if (!result.bSucceeded) {
            m_console.PrintError(result.error);
        }
        // Warnings come without the file's name, so it is put in front; the error above already
        // names the file.
        for (const std::string &warning : result.warnings) {
            m_console.PrintWarning(result.input + ": " + warning);
        }
        Count(result);
    }

    // Counts and reports a result; true when its output is there.
    bool Count(const CConversionResult &result)
    {
        const bool bSkipped = !result.skipReason.empty();
        m_nSkipped += bSkipped ? 1 : 0;
        m_nFailed += result.bSucceeded || bSkipped ? 0 : 1;
        m_nStopped += result.bStopped ? 1 : 0;
        m_nConverted += result.bSucceeded ? 1 : 0;
        m_nCopied += result.bSucceeded && result.action == "copied" ? 1 : 0;
        if (m_options.bJson) {
            PrintJson(result);
        }
        // An output kept because of -n is there for later claimants too, although the file counts
        // as skipped.
        return result.bSucceeded || result.bKeptExisting;
    }

    // What a stop signal left: the outputs completed stay, the others were removed or never begun.
    void ReportStop(int nSignal)
    {
        const size_t nTotal = m_plan.conversions.size();
        const size_t nRun = m_nConverted.load() + m_nFailed.load() + m_nSkipped.load();
        std::fprintf(stderr,
                     "quarnel: stopped by %s: %zu of %zu files converted and kept, %zu stopped (their partial "
                     "outputs removed), %zu not started\n",
                     StopSignalName(nSignal), m_nConverted.load(), nTotal, m_nStopped.load(), nTotal - nRun);
    }

    void PrintJson(const CConversionResult &result)
    {
        const std::string line = ResultJson(result) + "\n";
        // The line is built before the lock is taken, so threads wait for each other only while
        // one writes and flushes.
        std::lock_guard<std::mutex> guard(m_stdoutLock);
        std::fputs(line.c_str(), stdout);
        std::fflush(stdout);
    }

    const CConversionPlan &m_plan;
    const CConvertOptions &m_options;
    const CConverterFactory &m_factory;
    IConversionWork *m_pWork;
    COutputClaims m_claims;
    CStatusConsole m_console;
    unsigned m_nEncoderThreads = 1;
    // Runs past the number of conversions at the end, as each worker takes one index too many
    // before it stops.
    std::atomic<size_t> m_nNext{0};
    std::atomic<size_t> m_nFailed{0};
    std::atomic<size_t> m_nStopped{0};
    std::atomic<size_t> m_nSkipped{0};
    std::atomic<size_t> m_nConverted{0};
    std::atomic<size_t> m_nCopied{0};
    std::mutex m_stdoutLock;
    CAlbumFinisher m_albums;
    std::vector<CAlbumGain> m_albumGains; // --loudness-album: per conversion
};

} // namespace

int RunConversions(const CConversionPlan &plan, const CConvertOptions &options, const CConverterFactory &factory,
                   IConversionWork *pWork)
{
    // Plan, options and factory are held by reference, which is enough because Run joins its
    // threads before returning.
    return CConversionRunner(plan, options, factory, pWork).Run();
}
