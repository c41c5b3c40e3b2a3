/*
 * Starts a child process and waits for it with wait4, which returns its exit status and resource
 * usage together. Both public functions share these helpers: one discards stdout and turns the
 * usage into a cost, the other drains stdout through a pipe before waiting. A command that cannot
 * start or does not exit with 0 ends the calling program with status 1.
 */
#include "bench/support/bench_process.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>

extern char **environ;

namespace {

// Starts the command (found on PATH) with stdout on fdOut, or discarded for -1,
// and stderr discarded; exits when it cannot be started.
pid_t Spawn(const std::vector<std::string> &args, int fdOut)
{
    std::vector<char *> argv;
    for (const std::string &arg : args) {
        argv.push_back(const_cast<char *>(arg.c_str()));
    }
    // posix_spawnp finds the end of the arguments by this null. The pointers refer into args,
    // which must stay unchanged until the spawn returns.
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (fdOut < 0) {
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    } else {
        posix_spawn_file_actions_adddup2(&actions, fdOut, 1);
    }
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const int error = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (error != 0) {
        std::fprintf(stderr, "cannot start %s\n", argv[0]);
        std::exit(1);
    }
    return pid;
}

// Waits for the child and returns what it used; exits when it failed.
rusage Wait(pid_t pid, const std::string &name)
{
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "%s failed (status %d)\n", name.c_str(), status);
        std::exit(1);
    }
    return usage;
}

} // namespace

CRunCost Run(const std::vector<std::string> &args)
{
    // The clock starts before the spawn, so wall time includes starting the process.
    const auto start = std::chrono::steady_clock::now();
    const rusage usage = Wait(Spawn(args, -1), args[0]);
    const std::chrono::duration<double> wall = std::chrono::steady_clock::now() - start;
    CRunCost cost;
    cost.dWall = wall.count();
    // Seconds and microseconds are summed apart: 1.7 s user and 0.5 s system give 1 + 1200000 *
    // 1e-6 = 2.2.
    cost.dCpu = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) * 1e-6;
    cost.lPeakKiB = usage.ru_maxrss;
    return cost;
}

std::string RunOutput(const std::vector<std::string> &args)
{
    int fds[2];
    // Close-on-exec keeps both pipe ends out of the command; the copy that adddup2 makes as its
    // stdout stays open.
    if (pipe2(fds, O_CLOEXEC) != 0) {
        std::perror("pipe");
        std::exit(1);
    }
    const pid_t pid = Spawn(args, fds[1]);
    // The parent's write end must go, or read would never see end of file.
    close(fds[1]);
    std::string output;
    char buffer[65536];
    ssize_t cb = 0;
    while ((cb = read(fds[0], buffer, sizeof buffer)) > 0) {
        output.append(buffer, static_cast<size_t>(cb));
    }
    close(fds[0]);
    // Waiting comes after the draining: a child blocked on a full pipe would never exit.
    Wait(pid, args[0]);
    return output;
}
