/*
 * Runs a shell script beside a small tmpfs mounted in a private mount namespace, and brings back
 * what the script left there. The unshare form that works is found by a trial mount on the first
 * call and kept for the later ones. When no form works, the caller gets nullopt and the errors of
 * the trials.
 */
#include "small_disk.h"

#include "tests/support/temp_folder.h"

namespace {

// The unshare command that gives a private mount namespace in which a tmpfs
// can be mounted, found once: empty when there is none; *pWhy says why.
const std::string &MountNamespaceCommand(std::string *pWhy)
{
    // Declared before command, whose initializer appends to it; both are filled once, on the first
    // call.
    static std::string why;
    static const std::string command = [] {
        const CTempFolder probe;
        const std::string folder = probe.Path().string();
        for (const char *candidate : {"unshare -m", "unshare -rm"}) {
            const CQuarnelRun run =
                RunShell(std::string(candidate) + " sh -c " +
                             ShellQuote("mount -t tmpfs -o size=64k quarnel-test " + ShellQuote(folder)),
                         folder);
            if (run.nExitCode == 0) {
                return std::string(candidate);
            }
            why += std::string(candidate) + ": " + run.err;
        }
        return std::string();
    }();
    *pWhy = why;
    return command;
}

} // namespace

std::optional<CQuarnelRun> RunOnSmallDisk(const std::string &folder, const std::string &size, const std::string &script,
                                          std::string *pWhy)
{
    const std::string &unshare = MountNamespaceCommand(pWhy);
    if (unshare.empty()) {
        return std::nullopt;
    }
    // The copy has to run inside the namespace, before the tmpfs goes. rc keeps the script's exit
    // code from being replaced by that of cp.
    const std::string inside = "mkdir -p small && mount -t tmpfs -o size=" + size + " quarnel-test small && { " +
                               script + "\n}; rc=$?; mkdir small.after && cp -a small/. small.after/; exit $rc";
    return RunShell(
        "cd " + ShellQuote(folder) + " && rm -rf small.after && " + unshare + " sh -c " + ShellQuote(inside), folder);
}
