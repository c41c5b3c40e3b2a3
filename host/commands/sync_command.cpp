/*
 * Runs a sync in a fixed order: check the folders, open the record, make the plan, resolve the
 * converter, run. Checking first matters because OpenRecord may create DST. Usage errors return 2,
 * other failures before the run 1.
 */
#include <cstdio>
#include <filesystem>

#include "host/com/converter_factory.h"
#include "host/commands/commands.h"
#include "host/io/utf8_text.h"
#include "host/library/sync_record.h"
#include "host/sync/sync_plan.h"
#include "host/sync/sync_run.h"

namespace {

namespace fs = std::filesystem;

int Failed(const std::string &message, int nExitCode)
{
    std::fprintf(stderr, "quarnel: %s\n", EscapedText(message).c_str());
    return nExitCode;
}

// DST is made when missing, and the record opened (a dry run opens only one that exists).
std::string OpenRecord(const CConvertOptions &options, std::unique_ptr<CSyncRecord> &pRecord)
{
    const std::string &src = options.inputs.front();
    const std::string &dst = options.outputDir;
    std::error_code error;
    if (options.bDryRun && !fs::exists(fs::path(dst) / ".quarnel" / "sync.db", error)) {
        // This counts as success with pRecord left null, and that null is passed on to the plan
        // and the run.
        return {};
    }
    // create_directories also returns false when the folder already exists; only the error code
    // tells that from a failure.
    if (!options.bDryRun && !fs::create_directories(dst, error) && error) {
        return "cannot create DST '" + dst + "': " + error.message();
    }
    std::string problem;
    pRecord = CSyncRecord::Open(src, dst, problem);
    return problem;
}

} // namespace

int RunSyncCommand(const CConvertOptions &options)
{
    if (std::string error = SyncFolderError(options); !error.empty()) {
        return Failed(error, 2);
    }
    std::unique_ptr<CSyncRecord> pRecord;
    if (std::string error = OpenRecord(options, pRecord); !error.empty()) {
        return Failed(error, 1);
    }
    const CSyncPlan plan = MakeSyncPlan(options, pRecord.get(), !options.bDryRun);
    if (!plan.usageError.empty()) {
        return Failed(plan.usageError, 2);
    }
    if (!plan.error.empty()) {
        return Failed(plan.error, 1);
    }
    CConverterFactory factory;
    // Resolve stands last so that a dry run, or a sync with nothing to convert, works without a
    // converter module.
    if (NeedsConverter(plan) && !options.bDryRun && !factory.Resolve()) {
        return Failed(factory.Error(), 1);
    }
    return RunSync(plan, options, factory, pRecord.get());
}
