/*
 * Runs munged, slurmctld and slurmd as child processes and reports, as text, what kept them from
 * serving. Start takes the steps in a fixed order: checks, munge key and socket, configuration,
 * the two Slurm daemons, then polling sinfo; an empty string from a step means success. Spawn
 * records the pids in m_daemons, which the destructor walks backwards. WriteConfig sets m_node, so
 * it has to run before the slurmd command line and the sinfo query that use it.
 */
#include "slurm_cluster.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <thread>

#include "tests/host/quarnel_process.h"

extern char **environ;

namespace fs = std::filesystem;

namespace {

// 600 steps of 100 ms make 60 s of sleep, plus whatever the checks themselves take. The destructor
// grants each daemon the same limit to end.
constexpr int kWaitSteps = 600; // of 100 ms: how long a daemon may take to come up
constexpr auto kStep = std::chrono::milliseconds(100);

// Start checks these paths before it creates anything; the Spawn calls repeat them, so a changed
// path has to change in both places.
const char *const kDaemons[] = {"/usr/sbin/munged", "/usr/sbin/slurmctld", "/usr/sbin/slurmd"};

// A TCP port on the loopback that no one listens on now.
int FreePort()
{
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t cbAddress = sizeof address;
    // sin_port is still 0 from the initializer, which makes bind let the kernel pick a free port;
    // getsockname then reads back which one it was. A failure of either call gives 0, which
    // WriteConfig reports.
    const bool bBound = bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0 &&
                        getsockname(fd, reinterpret_cast<sockaddr *>(&address), &cbAddress) == 0;
    // The number is handed to a daemon that binds it itself, so this socket has to let go of it
    // first.
    close(fd);
    return bBound ? ntohs(address.sin_port) : 0;
}

std::string ShortHostName()
{
    // One byte is held back from gethostname, so a name cut at 255 characters still ends in a
    // zero.
    char name[256] = {};
    gethostname(name, sizeof name - 1);
    std::string host = name;
    // "node7.lan" becomes "node7"; with no dot, find gives npos and the whole name stays.
    return host.substr(0, host.find('.'));
}

// The condition is tried before the first sleep, so something already ready costs no wait.
bool WaitFor(const std::function<bool()> &fnReady)
{
    for (int i = 0; i < kWaitSteps; ++i) {
        if (fnReady()) {
            return true;
        }
        std::this_thread::sleep_for(kStep);
    }
    return false;
}

} // namespace

CSlurmCluster::~CSlurmCluster()
{
    // slurmd goes first, then slurmctld, and munged last, so the Slurm daemons can still
    // authenticate while they shut down.
    for (auto it = m_daemons.rbegin(); it != m_daemons.rend(); ++it) {
        kill(*it, SIGTERM);
        int status = 0;
        // With WNOHANG, waitpid gives 0 while the child runs and its pid once it has ended, which
        // also reaps it. Until then the pid stays taken, even if the daemon died long before.
        const bool bEnded = WaitFor([&] { return waitpid(*it, &status, WNOHANG) == *it; });
        if (!bEnded) {
            kill(*it, SIGKILL);
            // This wait may block, because SIGKILL cannot be caught or ignored.
            waitpid(*it, &status, 0);
        }
    }
}

// On failure nothing is recorded and -1 comes back. The callers don't look at the pid: a daemon
// that failed to start shows up when the wait for its socket or for the node runs out.
pid_t CSlurmCluster::Spawn(const std::vector<std::string> &argv, const std::string &log)
{
    std::vector<char *> args;
    for (const std::string &arg : argv) {
        // The pointers borrow the strings of argv, which outlive the posix_spawn call.
        args.push_back(const_cast<char *>(arg.c_str()));
    }
    args.push_back(nullptr);
    const std::string logPath = (m_folder / log).string();
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, logPath.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    // Has to follow the open of STDOUT_FILENO: it duplicates that descriptor, so both streams land
    // in the one log.
    posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
    pid_t pid = -1;
    // posix_spawn does no PATH search, so args[0] must be a full path. It returns the error number
    // instead of setting errno.
    const int nError = posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (nError != 0) {
        return -1;
    }
    m_daemons.push_back(pid);
    return pid;
}

std::string CSlurmCluster::LogTail(const std::string &name) const
{
    // A log that was never created yields no lines, and the result is just the heading.
    std::ifstream in(m_folder / name);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    std::string tail = "\n--- " + name + " ---\n";
    // With 40 lines this starts at index 25; the test keeps the unsigned subtraction from wrapping
    // when there are 15 or fewer.
    for (size_t i = lines.size() > 15 ? lines.size() - 15 : 0; i < lines.size(); ++i) {
        tail += lines[i] + "\n";
    }
    return tail;
}

std::string CSlurmCluster::Start()
{
    for (const char *pszDaemon : kDaemons) {
        if (access(pszDaemon, X_OK) != 0) {
            return std::string(pszDaemon) + " is not installed (the Debian packages munge and slurm-wlm, listed in "
                                            "tools/debian-packages.txt)";
        }
    }
    if (geteuid() != 0) {
        return "slurmd runs each job as its user and must be started as root; this test runs as uid " +
               std::to_string(geteuid());
    }
    fs::create_directories(m_folder / "state");
    fs::create_directories(m_folder / "spool");
    std::string problem = StartMunge();
    if (problem.empty()) {
        problem = WriteConfig();
    }
    if (!problem.empty()) {
        return problem;
    }
    // Set before the two Spawn calls, which pass environ on to the children.
    setenv("SLURM_CONF", Config().c_str(), 1);
    // -D keeps a daemon in the foreground, so the pid Spawn recorded is the daemon's own and the
    // destructor can signal and reap it. -c drops any saved controller state.
    Spawn({"/usr/sbin/slurmctld", "-D", "-c", "-f", Config()}, "slurmctld.out");
    Spawn({"/usr/sbin/slurmd", "-D", "-f", Config(), "-N", m_node}, "slurmd.out");
    return WaitForNode();
}

std::string CSlurmCluster::StartMunge()
{
    const fs::path key = m_folder / "munge.key";
    {
        std::ifstream random("/dev/urandom", std::ios::binary);
        std::string bytes(1024, '\0');
        random.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        // The temporary stream closes at the end of this statement, so the key is complete before
        // its mode becomes read-only and munged loads it.
        std::ofstream(key, std::ios::binary) << bytes;
    }
    chmod(key.c_str(), 0400);
    const fs::path socket = m_folder / "munge.sock";
    Spawn({"/usr/sbin/munged", "-F", "-f", "--key-file=" + key.string(), "--socket=" + socket.string(),
           "--pid-file=" + (m_folder / "munged.pid").string(), "--log-file=" + (m_folder / "munged.log").string(),
           "--seed-file=" + (m_folder / "munge.seed").string()},
          "munged.out");
    // munged creates the socket itself, so its presence is the sign that the daemon came up.
    if (!WaitFor([&] { return fs::exists(socket); })) {
        return "munged did not start" + LogTail("munged.out") + LogTail("munged.log");
    }
    return {};
}

std::string CSlurmCluster::WriteConfig()
{
    const int nControllerPort = FreePort();
    const int nNodePort = FreePort();
    m_node = ShortHostName();
    if (nControllerPort == 0 || nNodePort == 0 || m_node.empty()) {
        return "no free port on the loopback, or no host name, for the Slurm daemons";
    }
    const std::string folder = m_folder.string();
    std::ofstream config(Config());
    config << "ClusterName=quarneltest\n"
           << "SlurmctldHost=" << m_node << "(127.0.0.1)\n"
           << "SlurmctldPort=" << nControllerPort << "\nSlurmdPort=" << nNodePort << "\n"
           << "SlurmUser=root\nSlurmdUser=root\n"
           << "AuthType=auth/munge\nCredType=cred/munge\nAuthInfo=socket=" << folder << "/munge.sock\n"
           << "StateSaveLocation=" << folder << "/state\nSlurmdSpoolDir=" << folder << "/spool\n"
           << "SlurmctldPidFile=" << folder << "/slurmctld.pid\nSlurmdPidFile=" << folder << "/slurmd.pid\n"
           << "SlurmctldLogFile=" << folder << "/slurmctld.log\nSlurmdLogFile=" << folder << "/slurmd.log\n"
           << "ProctrackType=proctrack/linuxproc\nTaskPlugin=task/none\nJobAcctGatherType=jobacct_gather/none\n"
           << "AccountingStorageType=accounting_storage/none\nSchedulerType=sched/builtin\n"
           << "SelectType=select/cons_tres\nSelectTypeParameters=CR_CPU\nMpiDefault=none\nReturnToService=2\n"
           // The node's four CPUs are the configuration's, whatever the machine has.
           << "SlurmdParameters=config_overrides\n"
           << "NodeName=" << m_node << " NodeAddr=127.0.0.1 CPUs=4 State=UNKNOWN\n"
           << "PartitionName=quarneltest Nodes=" << m_node << " Default=YES MaxTime=INFINITE State=UP\n";
    // The stream closes when it goes out of scope here, before Start launches the daemons that
    // read the file.
    return config ? std::string() : "cannot write " + Config();
}

std::string CSlurmCluster::WaitForNode()
{
    // -h drops the heading and %T prints the state as a word. While the controller doesn't answer
    // yet, the output holds no idle state and the query is simply repeated.
    const std::string query = "sinfo -h -o %T -n " + ShellQuote(m_node) + " 2>/dev/null";
    std::string state;
    const bool bIdle = WaitFor([&] {
        state = RunShell(query, m_folder.string()).out;
        // The output ends in a newline, so only its start is compared. The last state seen stays
        // in the variable for the error message.
        return state.starts_with("idle");
    });
    if (!bIdle) {
        return "the Slurm node did not come up (sinfo says '" + state + "')" + LogTail("slurmctld.log") +
               LogTail("slurmd.log") + LogTail("slurmd.out");
    }
    return {};
}
