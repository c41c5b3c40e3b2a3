/*
 * Keeps the process-wide list of temporary files, as folder descriptor and name; the descriptors
 * stay owned by the callers.
 */
#include "host/convert/temporary_files.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>

CTemporaryFiles &CTemporaryFiles::Instance()
{
    static CTemporaryFiles files;
    return files;
}

void CTemporaryFiles::Add(int dirFd, const std::string &name)
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_entries.push_back({dirFd, name});
}

// The caller must hold m_lock, which is not recursive.
void CTemporaryFiles::Forget(int dirFd, const std::string &name)
{
    std::erase_if(m_entries, [&](const CEntry &entry) { return entry.dirFd == dirFd && entry.name == name; });
}

void CTemporaryFiles::RemoveAllAndHold()
{
    // Locked without a guard on purpose: returning must not release it.
    m_lock.lock();
    for (const CEntry &entry : m_entries) {
        unlinkat(entry.dirFd, entry.name.c_str(), 0);
    }
    m_entries.clear();
}
