// The registry file shared by the processes of one user.
//
// Readers take no file lock: the file is only ever replaced whole, by rename,
// so a reader sees either the old or the new content. The loaded tree is kept
// (with the loaded file open, so that its identity stays unique) and loaded
// again when the path names a different file; readers share it without
// copying and without holding a lock while they look at it.
//
// Writers work in updates. An update takes the writer lock of the process and
// the lock of the writing processes ("<file>.lock", removed again at the end),
// loads the file again, and changes a copy of the tree; at its end the copy is
// written to "<file>.tmp", fsynced, renamed over the file (the folder fsynced
// too) and becomes the tree that readers see. A single write is an update of
// its own; a thread that has begun an update makes every write and read of its
// own inside it until it ends.
#pragma once

#include <sys/types.h>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include "registry_lock.h"
#include "registry_tree.h"

class CRegistryFile {
public:
    // Runs fn on the current tree. ERROR_BADDB when the file is not a whole registry.
    LSTATUS Read(const std::function<LSTATUS(const RegKeyNode &)> &fn);

    // Runs fn on the tree inside an update; the change is kept when fn
    // succeeds and reports through its flag that it changed something.
    LSTATUS Write(const std::function<LSTATUS(RegKeyNode &, bool &)> &fn);

    // Updates nest on the thread that began them; the outermost end saves the
    // changes when every level committed and no write failed after changing the tree.
    LSTATUS BeginUpdate();
    LSTATUS EndUpdate(bool bCommit);

    static CRegistryFile &Instance();

private:
    using TreeView = std::shared_ptr<const RegKeyNode>;

    bool OwnsUpdate() const { return m_owner.load(std::memory_order_relaxed) == std::this_thread::get_id(); }
    LSTATUS CurrentTree(TreeView &tree);
    LSTATUS Refresh();
    LSTATUS Load(int fd);
    void Forget();
    LSTATUS StartUpdate();
    LSTATUS Save(int &fdSaved);
    void Publish(int fdSaved);
    void FinishUpdate();

    // Guards the loaded view: m_path, m_pTree and the identity of its file.
    std::mutex m_viewLock;
    std::string m_path;
    TreeView m_pTree;
    int m_fdLoaded = -1;
    dev_t m_devLoaded = 0;
    ino_t m_inoLoaded = 0;

    // Held from the start to the end of an update, by the thread in m_owner;
    // the members below it belong to that thread.
    std::mutex m_updateLock;
    std::atomic<std::thread::id> m_owner{};
    int m_cDepth = 0;
    CRegistryWriterLock m_writerLock;
    std::string m_updatePath;
    std::unique_ptr<RegKeyNode> m_pDraft;
    bool m_bChanged = false;
    bool m_bSpoiled = false;
};

// $QUARNEL_REGISTRY, else ${XDG_DATA_HOME:-~/.local/share}/quarnel/registry.
std::string QrtRegistryPath();
