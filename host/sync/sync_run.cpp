/*
 * Carries out a sync plan: it first removes the outputs of gone sources one by one, then hands the
 * items to the conversion runner, whose worker threads convert, copy or skip each, and ends with a
 * summary line and an exit code. Items and planned conversions are matched by position, so both
 * lists must keep the same order and length. Around each output made stands a fixed sequence:
 * reserve it in the record, make it, record it, and only then delete the file it had under an
 * older name. A dry run leaves both the record and DST's old outputs alone.
 */
#include "host/sync/sync_run.h"

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <mutex>

#include "host/convert/conversion_job.h"
#include "host/convert/conversion_runner.h"
#include "host/convert/stop_request.h"
#include "host/input/input_file.h"
#include "host/io/utf8_text.h"
#include "host/report/json_object.h"
#include "host/sync/file_copy_job.h"
#include "host/sync/source_kind.h"
#include "host/tags/conversion_tags.h"

namespace {

namespace fs = std::filesystem;

std::string Joined(const std::string &folder, const std::string &relative)
{
    return (fs::path(folder) / relative).string();
}

// Whether the options ask for tags other than the source's own, so that a copy cannot simply keep
// its bytes.
bool TagsChange(const CConvertOptions &options) { return options.bNoTags || !options.tags.empty(); }

// A lossy source going to another lossy format, the ones --lossy-source decides on.
bool IsLossyToLossy(const CSyncItem &item)
{
    // A file --copy names has no kind read, so its bLossy stays false and it is not counted here.
    // For Convert the formats have to be compared, since MP3 to MP3 is no change of format.
    const COutputFormat *format = FindFormatByValue(item.dwFormatValue);
    return item.kind.bLossy && (item.eAction != ESyncAction::Convert ||
                                (format != nullptr && IsLossyFormat(*format) && !IsInFormat(item.kind, *format)));
}

std::string KindName(const CSyncItem &item)
{
    return item.kind.pContent != nullptr ? item.kind.pContent->pszKind : "lossy";
}

// Runs each item on the runner's worker threads.
class CSyncWork : public IConversionWork {
public:
    // Holds references to all it is given, so the plan, the conversions and the options must
    // outlive the run.
    CSyncWork(const CSyncPlan &plan, const CConversionPlan &conversions, const CConvertOptions &options,
              const CConverterFactory &factory, CSyncRecord *pRecord)
        : m_plan(plan), m_conversions(conversions), m_options(options), m_factory(factory), m_pRecord(pRecord)
    {}

    // Called from the worker threads, with nItem indexing both the plan's items and the
    // conversions.
    CConversionResult Run(size_t nItem, const std::string &outputHolder, CStatusConsole &console) override
    {
        const CSyncItem &item = m_plan.items[nItem];
        const CPlannedConversion &planned = m_conversions.conversions[nItem];
        CConversionResult result;
        if (!item.error.empty() || item.eAction == ESyncAction::SkipLossy) {
            result = Unmade(item, planned, nItem, console);
        } else {
            result = Make(item, planned, outputHolder, nItem, console);
        }
        // Counted only once the result is final: an item that failed, also one that was made but
        // could not be recorded, is in none of the three counts.
        if (IsLossyToLossy(item) && (result.bSucceeded || !result.skipReason.empty())) {
            ++(item.eAction == ESyncAction::CopyLossy   ? m_nLossyCopied
               : item.eAction == ESyncAction::SkipLossy ? m_nLossySkipped
                                                        : m_nLossyConverted);
        }
        return result;
    }

    size_t LossyConverted() const { return m_nLossyConverted; }
    size_t LossyCopied() const { return m_nLossyCopied; }
    size_t LossySkipped() const { return m_nLossySkipped; }

private:
    // Gives the result for an item that nothing is made of. An error goes before the skip, so a
    // skipped source that also has an error is reported as failed.
    CConversionResult Unmade(const CSyncItem &item, const CPlannedConversion &planned, size_t nItem,
                             CStatusConsole &console) const
    {
        CConversionResult result;
        result.input = planned.input;
        result.output = item.output.empty() ? std::string() : planned.output;
        result.dwFormatValue = item.dwFormatValue;
        if (!item.error.empty()) {
            result.error = item.error;
            console.FinishJob(nItem, EJobEnd::Failed, 0, result.error);
            return result;
        }
        result.action = "skipped";
        result.skipReason = "a lossy source (" + KindName(item) +
                            ") that would be converted to another lossy format; --lossy-source skip leaves it out";
        console.FinishJob(nItem, EJobEnd::Skipped, 0, planned.input + ": " + result.skipReason);
        return result;
    }

    // Makes one output, by copy or by conversion, between reserving and recording it. Outside a
    // dry run the record must not be null.
    CConversionResult Make(const CSyncItem &item, const CPlannedConversion &planned, const std::string &outputHolder,
                           size_t nItem, CStatusConsole &console)
    {
        const COutputFormat *format = FindFormatByValue(item.dwFormatValue);
        // For Convert the choice is made here and not in the plan, because it reads the source's
        // properties: this way only sources that are not up to date are read for it, on the worker
        // threads.
        const bool bCopy = item.eAction != ESyncAction::Convert ||
                           (format != nullptr && CopiesAsItIs(planned.input, item.kind, *format, m_options));
        if (!m_options.bDryRun) {
            // When the reservation fails nothing is written, as a killed run would otherwise leave
            // a file that the next sync refuses to touch.
            if (std::string error = Reserve(item, bCopy); !error.empty()) {
                CConversionResult result;
                result.input = planned.input;
                result.output = planned.output;
                result.error = error;
                console.FinishJob(nItem, EJobEnd::Failed, 0, error);
                return result;
            }
        }
        CConversionResult result =
            bCopy ? Copy(item, planned, nItem, console)
                  : CConversionJob(planned, outputHolder, m_options, m_factory, console, nItem).Run();
        if (!bCopy) {
            result.action = "converted";
        }
        if (!m_options.bDryRun) {
            Settle(item, bCopy, result, console);
        }
        return result;
    }

    CConversionResult Copy(const CSyncItem &item, const CPlannedConversion &planned, size_t nItem,
                           CStatusConsole &console) const
    {
        const char *pszReason = item.eAction == ESyncAction::CopyOther   ? "--copy"
                                : item.eAction == ESyncAction::CopyLossy ? "a lossy source, --lossy-source copy"
                                                                         : "in the output format already";
        CFileCopyJob job(planned.input, planned.output, pszReason, console, nItem);
        // Only a source already in the output format gets new tags. Files copied by --copy or
        // --lossy-source copy keep their own bytes, even with tag options given.
        if (item.eAction == ESyncAction::Convert && TagsChange(m_options)) {
            CInputFile input;
            if (input.Open(planned.input)) {
                job.SetTags(ConversionTags(input, planned.input, {}, m_options), {m_options.id3v2Version.value_or(4)});
            }
        }
        // The copy has the format of its content, not the one asked for: an Ogg Vorbis file copied
        // during an MP3 sync is reported as Ogg Vorbis.
        const DWORD dwFormatValue = item.kind.pContent != nullptr ? item.kind.pContent->dwValue : 0;
        return job.Run(item.eAction == ESyncAction::CopyOther ? 0 : dwFormatValue, m_options.bDryRun);
    }

    // The output, and the old output it replaces, are known to be this sync's
    // before either is touched, so that a run killed in between leaves nothing
    // a later run takes for someone else's.
    std::string Reserve(const CSyncItem &item, bool bCopy) const
    {
        const ESyncKind kind = bCopy ? ESyncKind::Copied : ESyncKind::Converted;
        // The stamp is of what stands at the output now, before it is made. A later run compares
        // it with the file it finds, to tell a finished output from one that was never replaced.
        std::string error = m_pRecord->Reserve({item.output, item.source, item.sourceStamp, item.settings, kind,
                                                StatFileStamp(Joined(m_plan.dst, item.output))});
        if (error.empty() && !item.oldOutput.empty()) {
            error = m_pRecord->Reserve({item.oldOutput, item.source, item.sourceStamp, item.settings, kind,
                                        StatFileStamp(Joined(m_plan.dst, item.oldOutput))});
        }
        return error;
    }

    // Closes what Reserve opened. On failure both reservations are given back and the old output
    // stays where it is, so the source keeps its earlier file in DST.
    void Settle(const CSyncItem &item, bool bCopy, CConversionResult &result, CStatusConsole &console) const
    {
        if (!result.bSucceeded) {
            m_pRecord->Release(item.output);
            if (!item.oldOutput.empty()) {
                m_pRecord->Release(item.oldOutput);
            }
            return;
        }
        const ESyncKind kind = bCopy ? ESyncKind::Copied : ESyncKind::Converted;
        // The new output is recorded before the old one is deleted, so that a kill in between
        // leaves two files rather than none.
        std::string error = m_pRecord->Record({item.source, item.output, item.sourceStamp, item.settings, kind});
        if (error.empty() && !item.oldOutput.empty()) {
            const std::string old = Joined(m_plan.dst, item.oldOutput);
            // An old output that is already gone is fine. If it cannot be removed its reservation
            // stays, and a later sync tries again when it settles.
            if (unlink(old.c_str()) != 0 && errno != ENOENT) {
                error = "cannot remove " + old + ", the output it had under its old name: " + std::strerror(errno);
            } else {
                RemoveEmptyFolders(m_plan.dst, item.oldOutput);
                error = m_pRecord->Release(item.oldOutput);
            }
        }
        if (!error.empty()) {
            // The file was made, but the item counts as failed, because the record or the old name
            // is not in order.
            result.bSucceeded = false;
            result.error = error;
            console.PrintError(error);
        }
    }

    const CSyncPlan &m_plan;
    const CConversionPlan &m_conversions;
    const CConvertOptions &m_options;
    const CConverterFactory &m_factory;
    CSyncRecord *m_pRecord;
    // Atomic because several workers count at once; the totals are read after the runner has
    // returned.
    std::atomic<size_t> m_nLossyConverted{0};
    std::atomic<size_t> m_nLossyCopied{0};
    std::atomic<size_t> m_nLossySkipped{0};
};

// Removes the outputs of gone sources (--delete), each with its record.
class CSyncRemover {
public:
    CSyncRemover(const CSyncPlan &plan, const CConvertOptions &options, CSyncRecord *pRecord)
        : m_plan(plan), m_options(options), m_pRecord(pRecord)
    {}

    // The number that failed.
    size_t Run()
    {
        size_t nFailed = 0;
        for (const CSyncRemoval &removal : m_plan.removals) {
            // A stop signal is looked at between removals, so that a file and its record are
            // handled together.
            if (StopSignal() != 0) {
                break;
            }
            const std::string error = m_options.bDryRun ? std::string() : Remove(removal);
            nFailed += error.empty() ? 0 : 1;
            Report(removal, error);
        }
        return nFailed;
    }

private:
    std::string Remove(const CSyncRemoval &removal) const
    {
        const std::string output = Joined(m_plan.dst, removal.entry.output);
        struct stat info {};
        // A folder now standing at the output's path is left alone, as is a file that became
        // another source's output; in both cases only the record is dropped.
        if (!removal.bKeepFile && lstat(output.c_str(), &info) == 0 && !S_ISDIR(info.st_mode)) {
            if (unlink(output.c_str()) != 0) {
                return output + ": cannot remove it: " + std::strerror(errno);
            }
            RemoveEmptyFolders(m_plan.dst, removal.entry.output);
        }
        // The record goes last. If the run is killed after the unlink, the next sync lists the
        // entry again, finds no file, and just forgets it.
        return m_pRecord->Forget(removal.entry.source);
    }

    // Messages for people go to stderr and JSON to stdout, so the two can be separated. An error
    // is printed even without --verbose.
    void Report(const CSyncRemoval &removal, const std::string &error) const
    {
        const std::string source = Joined(m_plan.src, removal.entry.source);
        const std::string output = Joined(m_plan.dst, removal.entry.output);
        if (!error.empty()) {
            std::fprintf(stderr, "quarnel: %s\n", EscapedText(error).c_str());
        } else if (m_options.bDryRun || m_options.bVerbose) {
            const char *pszDone = m_options.bDryRun ? "would remove " : "removed ";
            const std::string what =
                removal.bKeepFile ? "the record of " + output + " (now another source's output)" : output;
            std::fprintf(stderr, "%s%s (its source %s is gone)\n", pszDone, EscapedText(what).c_str(),
                         EscapedText(source).c_str());
        }
        if (m_options.bJson) {
            CJsonObject json;
            json.Add("input", source);
            json.Add("output", output);
            json.Add("result", !error.empty() ? "failed" : m_options.bDryRun ? "planned" : "ok");
            json.Add("action", "deleted");
            if (!error.empty()) {
                json.Add("error", error);
            }
            std::printf("%s\n", json.Text().c_str());
            // Flushed line by line, so that a program reading the output through a pipe sees each
            // removal as it happens.
            std::fflush(stdout);
        }
    }

    const CSyncPlan &m_plan;
    const CConvertOptions &m_options;
    CSyncRecord *m_pRecord;
};

// Items that will fail or be skipped get an entry too; leaving one out would shift the positions
// and pair later items with the wrong files.
CConversionPlan ConversionsOf(const CSyncPlan &plan)
{
    CConversionPlan conversions;
    for (const CSyncItem &item : plan.items) {
        CPlannedConversion planned;
        planned.input = Joined(plan.src, item.source);
        planned.output = item.output.empty() ? std::string() : Joined(plan.dst, item.output);
        planned.dwFormatValue = item.dwFormatValue;
        conversions.conversions.push_back(std::move(planned));
    }
    return conversions;
}

// "sync music -> phone: 1 998 up to date, 2 removed (their source is gone); lossy sources: 3 converted"
std::string SyncLine(const CSyncPlan &plan, size_t nRemoved, const CSyncWork &work, bool bDryRun)
{
    std::string line = "sync " + plan.src + " -> " + plan.dst + ": " + std::to_string(plan.nUpToDate) + " up to date";
    if (plan.items.empty() && plan.removals.empty()) {
        line += ", nothing to do";
    }
    if (nRemoved != 0) {
        line += ", " + std::to_string(nRemoved) + (bDryRun ? " to remove" : " removed") + " (their source is gone)";
    }
    // All three counts are shown as soon as one is not zero, for example "3 converted, 0 copied as
    // they are, 0 skipped".
    const size_t nLossy = work.LossyConverted() + work.LossyCopied() + work.LossySkipped();
    if (nLossy != 0) {
        line += "; lossy sources to another lossy format: " + std::to_string(work.LossyConverted()) + " converted, " +
                std::to_string(work.LossyCopied()) + " copied as they are, " + std::to_string(work.LossySkipped()) +
                " skipped";
    }
    return line;
}

} // namespace

// Tells from the plan alone whether a converter may be needed. It can be true when every such item
// turns out to be copied, as that is decided only when the item is run.
bool NeedsConverter(const CSyncPlan &plan)
{
    for (const CSyncItem &item : plan.items) {
        if (item.eAction == ESyncAction::Convert && item.error.empty()) {
            return true;
        }
    }
    return false;
}

int RunSync(const CSyncPlan &plan, const CConvertOptions &options, const CConverterFactory &factory,
            CSyncRecord *pRecord)
{
    // A changed copy of the options, which has to live as long as work, since work keeps a
    // reference to it.
    CConvertOptions jobOptions = options;
    jobOptions.bOverwrite = true; // the plan has made sure each output is sync's own or free
    jobOptions.bSkipExisting = false;
    const size_t nRemovalsFailed = CSyncRemover(plan, jobOptions, pRecord).Run();
    const CConversionPlan conversions = ConversionsOf(plan);
    CSyncWork work(plan, conversions, jobOptions, factory, pRecord);
    int nExitCode = 0;
    // A stop signal during the removals keeps the conversions from starting. work exists all the
    // same, with its counts at zero for the summary.
    if (!conversions.conversions.empty() && StopSignal() == 0) {
        nExitCode = RunConversions(conversions, jobOptions, factory, &work);
    }
    if (!options.bQuiet) {
        const size_t nRemoved = plan.removals.size() - nRemovalsFailed;
        std::fprintf(stderr, "%s\n", EscapedText(SyncLine(plan, nRemoved, work, options.bDryRun)).c_str());
    }
    // A failure of the conversions decides the exit code first, then a stop signal (signal 2 gives
    // 130), and a failed removal gives 1 only when neither applies.
    if (const int nSignal = StopSignal(); nSignal != 0 && nExitCode == 0) {
        return 128 + nSignal;
    }
    return nExitCode != 0 ? nExitCode : nRemovalsFailed != 0 ? 1 : 0;
}
