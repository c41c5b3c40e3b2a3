// A single-node Slurm of the test's own: munged with its own key and socket,
// slurmctld and slurmd with a configuration of their own, all in a temporary
// folder, on free ports of their own, with a fake node of four CPUs (so that
// four array tasks run at once) and no cgroup plugins (proctrack/linuxproc,
// task/none). Every daemon is the test's child and is stopped by its pid when
// the object goes.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>
#include <vector>

class CSlurmCluster {
public:
    explicit CSlurmCluster(std::filesystem::path folder) : m_folder(std::move(folder)) {}
    ~CSlurmCluster();
    CSlurmCluster(const CSlurmCluster &) = delete;
    CSlurmCluster &operator=(const CSlurmCluster &) = delete;

    // Starts the daemons and waits until the node takes jobs. Empty when it
    // does; otherwise what kept Slurm from running here, with the daemons' log.
    std::string Start();
    // The configuration, for SLURM_CONF.
    std::string Config() const { return (m_folder / "slurm.conf").string(); }

private:
    std::string StartMunge();
    std::string WriteConfig();
    std::string WaitForNode();
    pid_t Spawn(const std::vector<std::string> &argv, const std::string &log);
    std::string LogTail(const std::string &name) const;

    std::filesystem::path m_folder;
    std::string m_node;
    std::vector<pid_t> m_daemons; // started in order, stopped the other way
};
