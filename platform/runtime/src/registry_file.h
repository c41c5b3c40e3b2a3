// The registry file shared by the processes of one user.
//
// Readers open the file without a lock: it is only ever replaced whole, by
// rename, so a reader sees either the old or the new content. A reader keeps
// the loaded file open and reloads when the path names a different file.
// Writers take an exclusive flock on "<file>.lock", reload, change the tree,
// write "<file>.tmp", fsync it, rename it over the file and fsync the folder.
#pragma once

#include <functional>
#include <mutex>

#include "registry_tree.h"

class CRegistryFile {
public:
    // Runs fn on the current tree. ERROR_BADDB when the file is not a whole registry.
    LSTATUS Read(const std::function<LSTATUS(const RegKeyNode &)> &fn);

    // Runs fn on the current tree under the file lock and saves the tree when
    // fn succeeds and reports through its flag that it changed something.
    LSTATUS Write(const std::function<LSTATUS(RegKeyNode &, bool &)> &fn);

    static CRegistryFile &Instance();

private:
    LSTATUS Refresh();
    LSTATUS Save();
    void KeepSavedFile();
    void Forget();

    std::mutex m_lock;
    std::string m_path;
    std::unique_ptr<RegKeyNode> m_pTree;
    int m_fdLoaded = -1;
};

// $QUARNEL_REGISTRY, else ${XDG_DATA_HOME:-~/.local/share}/quarnel/registry.
std::string QrtRegistryPath();
