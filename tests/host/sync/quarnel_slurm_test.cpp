// A real Slurm job array syncing one library: four array tasks, each
// quarnel sync --shard $((SLURM_ARRAY_TASK_ID+1))/$SLURM_ARRAY_TASK_COUNT, on a
// single-node Slurm the test starts itself. The tasks' --json lines together
// name every source once. Where Slurm cannot run (no root), the test is skipped
// saying why.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "slurm_cluster.h"
#include "sync_library.h"
#include "tests/host/metadata_files.h"
#include "tests/support/temp_folder.h"

namespace {

namespace fs = std::filesystem;

TEST(QuarnelSlurm, AJobArraySyncsEverySourceOnce)
{
    CTempFolder folder("quarnel-slurm");
    CSlurmCluster cluster(folder.Path() / "slurm");
    fs::create_directories(folder.Path() / "slurm");
    if (const std::string problem = cluster.Start(); !problem.empty()) {
        GTEST_SKIP() << "Slurm cannot run here: " << problem;
    }
    const CSyncLibrary library(folder.Path() / "library");
    const fs::path script = folder.Path() / "library" / "sync-part.sh";
    std::ofstream(script) << "#!/bin/sh\n"
                          << "exec " << ShellQuote(QUARNEL_EXE) << " " << kShardedSyncOptions
                          << " --shard $((SLURM_ARRAY_TASK_ID+1))/$SLURM_ARRAY_TASK_COUNT src dst\n";
    fs::permissions(script, fs::perms::owner_all);
    const CQuarnelRun run = RunShell("cd " + ShellQuote(library.Folder()) +
                                         " && timeout 300 sbatch --wait --array=0-3 -o part-%a.bJson -e part-%a.err "
                                         "sync-part.sh >/dev/null && cat part-*.bJson",
                                     library.Folder());
    ASSERT_EQ(run.nExitCode, 0) << run.err << RunShell("cat part-*.err", library.Folder()).out;
    EXPECT_EQ(InputsOf(run.out), CSyncLibrary::SyncedSources()) << run.out;
    for (int task = 0; task < 4; ++task) {
        EXPECT_TRUE(fs::exists(library.Folder() + "/part-" + std::to_string(task) + ".bJson")) << task;
    }
}

} // namespace
