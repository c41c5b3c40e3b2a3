// Loading and atomically saving the registry file.
#include "registry_file.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include <qrt/win32.h>

namespace {

// A relative or unset HOME is passed over in favour of the user database, and "/" is the last
// resort.
std::string HomeFolder()
{
    if (const char *home = std::getenv("HOME"); home != nullptr && home[0] == '/') {
        return home;
    }
    const passwd *pw = getpwuid(getuid());
    return pw != nullptr && pw->pw_dir != nullptr ? pw->pw_dir : "/";
}

std::string ParentOf(const std::string &path)
{
    const size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) {
        return ".";
    }
    return slash == 0 ? "/" : path.substr(0, slash);
}

// Creates the folder and its missing parents.
bool MakeFolders(const std::string &folder)
{
    struct stat st {};
    if (stat(folder.c_str(), &st) == 0) {
        return S_ISDIR(st.st_mode);
    }
    // The recursion ends at a folder that exists or at one that is its own parent, which ParentOf
    // gives for "/" and ".".
    if (folder != ParentOf(folder) && !MakeFolders(ParentOf(folder))) {
        return false;
    }
    // EEXIST counts as success because another process may have made the folder since the stat
    // above.
    return mkdir(folder.c_str(), 0700) == 0 || errno == EEXIST;
}

// An interrupted read matches none of the exits and is simply repeated; only a read of 0 bytes,
// the end of the file, gives success. After a failure text may hold part of the file.
bool ReadAll(int fd, std::string &text)
{
    text.clear();
    char buffer[65536];
    for (;;) {
        const ssize_t n = read(fd, buffer, sizeof(buffer));
        if (n == 0) {
            return true;
        }
        if (n < 0 && errno != EINTR) {
            return false;
        }
        if (n > 0) {
            text.append(buffer, static_cast<size_t>(n));
        }
    }
}

// write may take less than it was given: if 60 of 100 bytes go out, the next round sends the
// remaining 40 from offset 60.
bool WriteAll(int fd, const std::string &text)
{
    size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno != EINTR) {
            return false;
        }
        if (n > 0) {
            done += static_cast<size_t>(n);
        }
    }
    return true;
}

} // namespace

// QUARNEL_REGISTRY is used as it stands, while XDG_DATA_HOME counts only when absolute. With
// neither set and HOME=/home/u the result is /home/u/.local/share/quarnel/registry. The
// environment is read on each call, so the answer can change while the process runs.
std::string QrtRegistryPath()
{
    if (const char *path = std::getenv("QUARNEL_REGISTRY"); path != nullptr && path[0] != '\0') {
        return path;
    }
    const char *data = std::getenv("XDG_DATA_HOME");
    const std::string base = data != nullptr && data[0] == '/' ? std::string(data) : HomeFolder() + "/.local/share";
    return base + "/quarnel/registry";
}

// The instance is never deleted, so code that runs during static destruction can still use it.
CRegistryFile &CRegistryFile::Instance()
{
    static CRegistryFile *instance = new CRegistryFile();
    return *instance;
}

// The caller holds m_viewLock. Readers that already took a TreeView keep their tree; only this
// object's hold on it ends.
void CRegistryFile::Forget()
{
    m_pTree.reset();
    if (m_fdLoaded >= 0) {
        close(m_fdLoaded);
        m_fdLoaded = -1;
    }
}

// Takes over fd: it is closed on failure and kept open as m_fdLoaded on success. The caller must
// have called Forget first, or the previous descriptor would be lost.
LSTATUS CRegistryFile::Load(int fd)
{
    std::string text;
    std::unique_ptr<RegKeyNode> tree = ReadAll(fd, text) ? ParseRegistry(text) : nullptr;
    struct stat st {};
    if (!tree || fstat(fd, &st) != 0) {
        close(fd);
        return static_cast<LSTATUS>(ERROR_BADDB);
    }
    m_pTree = std::move(tree);
    m_fdLoaded = fd;
    m_devLoaded = st.st_dev;
    m_inoLoaded = st.st_ino;
    return ERROR_SUCCESS;
}

// The caller holds m_viewLock. One stat tells whether the loaded tree is still
// the file's: the loaded file is kept open, so no other file can take its identity.
LSTATUS CRegistryFile::Refresh()
{
    const std::string path = QrtRegistryPath();
    if (path != m_path) {
        Forget();
        m_path = path;
    }
    struct stat st {};
    // Device and inode stand for the contents, so a change is noticed only when it arrives as a
    // new file, as the rename in Save makes it. Writing into the file in place would go unseen.
    if (stat(m_path.c_str(), &st) == 0 && m_pTree && m_fdLoaded >= 0 && st.st_dev == m_devLoaded &&
        st.st_ino == m_inoLoaded) {
        return ERROR_SUCCESS;
    }
    const int fd = open(m_path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        const int err = errno;
        // A tree without a descriptor is the empty one made below for a missing file; it stays
        // valid as long as the file is still missing.
        if (err == ENOENT && m_pTree && m_fdLoaded < 0) {
            return ERROR_SUCCESS;
        }
        Forget();
        if (err != ENOENT) {
            return static_cast<LSTATUS>(QrtWin32ErrorFromErrno(err));
        }
        m_pTree = NewRegistryTree();
        return ERROR_SUCCESS;
    }
    Forget();
    return Load(fd);
}

// The view is copied under the lock and used after it is released, so a slow reader does not hold
// up others.
LSTATUS CRegistryFile::CurrentTree(TreeView &tree)
{
    std::lock_guard<std::mutex> guard(m_viewLock);
    const LSTATUS status = Refresh();
    if (status == ERROR_SUCCESS) {
        tree = m_pTree;
    }
    return status;
}

// Writes the draft to "<file>.tmp" and renames it over the file; the written
// file stays open in fdSaved.
LSTATUS CRegistryFile::Save(int &fdSaved)
{
    // The fixed temporary name relies on there being one writer at a time, which the locks taken
    // by BeginUpdate and StartUpdate provide.
    const std::string temp = m_updatePath + ".tmp";
    const int fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) {
        return static_cast<LSTATUS>(QrtWin32ErrorFromErrno(errno));
    }
    // The data must reach the disk before the rename, or a crash could leave the registry's name
    // on an incomplete file.
    const bool written = WriteAll(fd, SerializeRegistry(*m_pDraft)) && fsync(fd) == 0;
    const int err = errno;
    if (!written || rename(temp.c_str(), m_updatePath.c_str()) != 0) {
        // The error is worked out before close and unlink, either of which may overwrite errno.
        const DWORD dwError = QrtWin32ErrorFromErrno(written ? errno : err);
        close(fd);
        unlink(temp.c_str());
        return static_cast<LSTATUS>(dwError);
    }
    // Syncing the folder makes the rename itself durable. By now the new file is in place, so a
    // failure here is not reported.
    const int dir = open(ParentOf(m_updatePath).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        fsync(dir);
        close(dir);
    }
    fdSaved = fd;
    return ERROR_SUCCESS;
}

// The saved draft becomes the tree readers see.
void CRegistryFile::Publish(int fdSaved)
{
    struct stat st {};
    fstat(fdSaved, &st);
    std::lock_guard<std::mutex> guard(m_viewLock);
    // Forget closes the descriptor of the replaced file before the new one is stored. Recording
    // the new identity lets the next Refresh accept this tree without parsing the file again.
    Forget();
    m_path = m_updatePath;
    m_pTree = std::move(m_pDraft);
    m_fdLoaded = fdSaved;
    m_devLoaded = st.st_dev;
    m_inoLoaded = st.st_ino;
}

LSTATUS CRegistryFile::StartUpdate()
{
    m_updatePath = QrtRegistryPath();
    if (!MakeFolders(ParentOf(m_updatePath))) {
        return static_cast<LSTATUS>(QrtWin32ErrorFromErrno(errno));
    }
    // The lock comes before the tree is read. The other way round, a save by another process in
    // between would be missing from the draft and then overwritten by it.
    const DWORD dwLocked = m_writerLock.Acquire(m_updatePath + ".lock");
    if (dwLocked != ERROR_SUCCESS) {
        return static_cast<LSTATUS>(dwLocked);
    }
    TreeView tree;
    const LSTATUS status = CurrentTree(tree);
    if (status != ERROR_SUCCESS) {
        return status;
    }
    try {
        // Changes go to a copy, so readers of the published tree never see an unfinished update.
        m_pDraft = CloneRegistryTree(*tree);
    } catch (const std::bad_alloc &) {
        return static_cast<LSTATUS>(ERROR_NOT_ENOUGH_MEMORY);
    }
    m_bChanged = false;
    m_bSpoiled = false;
    return ERROR_SUCCESS;
}

void CRegistryFile::FinishUpdate()
{
    m_pDraft.reset();
    m_writerLock.Release();
    m_cDepth = 0;
    // The owner is cleared while the lock is still held; after the unlock this store could wipe
    // out the id of the next owner.
    m_owner.store(std::thread::id(), std::memory_order_relaxed);
    m_updateLock.unlock();
}

// Nested calls on the owning thread only raise the depth, so the outermost one alone takes the
// locks and makes the draft. After a failure everything is already released, and no EndUpdate may
// follow.
LSTATUS CRegistryFile::BeginUpdate()
{
    if (OwnsUpdate()) {
        ++m_cDepth;
        return ERROR_SUCCESS;
    }
    m_updateLock.lock();
    m_owner.store(std::this_thread::get_id(), std::memory_order_relaxed);
    m_cDepth = 1;
    const LSTATUS status = StartUpdate();
    if (status != ERROR_SUCCESS) {
        FinishUpdate();
    }
    return status;
}

LSTATUS CRegistryFile::EndUpdate(bool bCommit)
{
    if (!OwnsUpdate()) {
        return static_cast<LSTATUS>(ERROR_INVALID_FUNCTION);
    }
    // One refused level spoils the whole update. With two levels open, EndUpdate(false) lowers the
    // depth to 1 and returns success; the outer EndUpdate(true) then reaches 0, saves nothing and
    // also returns ERROR_SUCCESS.
    m_bSpoiled = m_bSpoiled || !bCommit;
    if (--m_cDepth > 0) {
        return ERROR_SUCCESS;
    }
    LSTATUS status = ERROR_SUCCESS;
    if (m_bChanged && !m_bSpoiled) {
        int fdSaved = -1;
        status = Save(fdSaved);
        if (status == ERROR_SUCCESS) {
            Publish(fdSaved);
        }
    }
    // Runs whether or not the save worked; after a failed save the draft is dropped and readers
    // keep the previous tree.
    FinishUpdate();
    return status;
}

LSTATUS CRegistryFile::Read(const std::function<LSTATUS(const RegKeyNode &)> &fn)
{
    // The updating thread sees its own unsaved changes, while other threads get the last published
    // tree.
    if (OwnsUpdate()) {
        return fn(*m_pDraft);
    }
    TreeView tree;
    const LSTATUS status = CurrentTree(tree);
    return status != ERROR_SUCCESS ? status : fn(*tree);
}

// Inside an outer update this adds one level, and saving waits for the outermost EndUpdate. When
// fn fails without changing anything, the level still commits, so earlier changes of the outer
// update survive.
LSTATUS CRegistryFile::Write(const std::function<LSTATUS(RegKeyNode &, bool &)> &fn)
{
    LSTATUS status = BeginUpdate();
    if (status != ERROR_SUCCESS) {
        return status;
    }
    bool changed = false;
    status = fn(*m_pDraft, changed);
    m_bChanged = m_bChanged || changed;
    // A failure after a change leaves the draft unlike any state a caller asked for.
    const LSTATUS ended = EndUpdate(!changed || status == ERROR_SUCCESS);
    // The failure of fn takes precedence over the result of ending the update.
    return status != ERROR_SUCCESS ? status : ended;
}
