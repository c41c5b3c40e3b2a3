// Loading and atomically saving the registry file.
#include "registry_file.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include <qrt/win32.h>

namespace {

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
    if (folder != ParentOf(folder) && !MakeFolders(ParentOf(folder))) {
        return false;
    }
    return mkdir(folder.c_str(), 0700) == 0 || errno == EEXIST;
}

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

bool SameFile(int a, int b)
{
    struct stat sa {};
    struct stat sb {};
    return fstat(a, &sa) == 0 && fstat(b, &sb) == 0 && sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

// Holds an exclusive flock on the lock file beside the registry while alive.
class CWriterLock {
public:
    explicit CWriterLock(const std::string &path)
    {
        if (!MakeFolders(ParentOf(path))) {
            m_dwError = QrtWin32ErrorFromErrno(errno);
            return;
        }
        m_fd = open((path + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (m_fd < 0) {
            m_dwError = QrtWin32ErrorFromErrno(errno);
            return;
        }
        while (flock(m_fd, LOCK_EX) != 0) {
            if (errno != EINTR) {
                m_dwError = QrtWin32ErrorFromErrno(errno);
                return;
            }
        }
    }
    ~CWriterLock()
    {
        if (m_fd >= 0) {
            close(m_fd);
        }
    }
    CWriterLock(const CWriterLock &) = delete;
    CWriterLock &operator=(const CWriterLock &) = delete;

    DWORD Error() const { return m_dwError; }

private:
    int m_fd = -1;
    DWORD m_dwError = ERROR_SUCCESS;
};

} // namespace

std::string QrtRegistryPath()
{
    if (const char *path = std::getenv("QUARNEL_REGISTRY"); path != nullptr && path[0] != '\0') {
        return path;
    }
    const char *data = std::getenv("XDG_DATA_HOME");
    const std::string base = data != nullptr && data[0] == '/' ? std::string(data) : HomeFolder() + "/.local/share";
    return base + "/quarnel/registry";
}

CRegistryFile &CRegistryFile::Instance()
{
    static CRegistryFile *instance = new CRegistryFile();
    return *instance;
}

void CRegistryFile::Forget()
{
    m_pTree.reset();
    if (m_fdLoaded >= 0) {
        close(m_fdLoaded);
        m_fdLoaded = -1;
    }
}

LSTATUS CRegistryFile::Refresh()
{
    const std::string path = QrtRegistryPath();
    if (path != m_path) {
        Forget();
        m_path = path;
    }
    const int fd = open(m_path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        Forget();
        if (errno != ENOENT) {
            return static_cast<LSTATUS>(QrtWin32ErrorFromErrno(errno));
        }
        m_pTree = NewRegistryTree();
        return ERROR_SUCCESS;
    }
    if (m_pTree && m_fdLoaded >= 0 && SameFile(fd, m_fdLoaded)) {
        close(fd);
        return ERROR_SUCCESS;
    }
    Forget();
    std::string text;
    std::unique_ptr<RegKeyNode> tree = ReadAll(fd, text) ? ParseRegistry(text) : nullptr;
    if (!tree) {
        close(fd);
        return static_cast<LSTATUS>(ERROR_BADDB);
    }
    m_pTree = std::move(tree);
    m_fdLoaded = fd;
    return ERROR_SUCCESS;
}

LSTATUS CRegistryFile::Save()
{
    const std::string temp = m_path + ".tmp";
    const int fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) {
        return static_cast<LSTATUS>(QrtWin32ErrorFromErrno(errno));
    }
    const bool written = WriteAll(fd, SerializeRegistry(*m_pTree)) && fsync(fd) == 0;
    const int err = errno;
    close(fd);
    if (!written || rename(temp.c_str(), m_path.c_str()) != 0) {
        const DWORD dwError = QrtWin32ErrorFromErrno(written ? errno : err);
        unlink(temp.c_str());
        return static_cast<LSTATUS>(dwError);
    }
    const int dir = open(ParentOf(m_path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        fsync(dir);
        close(dir);
    }
    return ERROR_SUCCESS;
}

LSTATUS CRegistryFile::Read(const std::function<LSTATUS(const RegKeyNode &)> &fn)
{
    std::lock_guard<std::mutex> guard(m_lock);
    const LSTATUS status = Refresh();
    return status != ERROR_SUCCESS ? status : fn(*m_pTree);
}

LSTATUS CRegistryFile::Write(const std::function<LSTATUS(RegKeyNode &, bool &)> &fn)
{
    std::lock_guard<std::mutex> guard(m_lock);
    const CWriterLock writerLock(QrtRegistryPath());
    if (writerLock.Error() != ERROR_SUCCESS) {
        return static_cast<LSTATUS>(writerLock.Error());
    }
    LSTATUS status = Refresh();
    if (status != ERROR_SUCCESS) {
        return status;
    }
    bool changed = false;
    status = fn(*m_pTree, changed);
    if (!changed) {
        return status;
    }
    if (status == ERROR_SUCCESS) {
        status = Save();
    }
    if (status == ERROR_SUCCESS) {
        KeepSavedFile();
    } else {
        // The tree in memory differs from the file: the next call loads the file again.
        Forget();
    }
    return status;
}

void CRegistryFile::KeepSavedFile()
{
    if (m_fdLoaded >= 0) {
        close(m_fdLoaded);
    }
    m_fdLoaded = open(m_path.c_str(), O_RDONLY | O_CLOEXEC);
    if (m_fdLoaded < 0) {
        Forget();
    }
}
