// The temporary outputs of the run, listed so that a stop signal can remove
// every one of them even while the jobs that own them are stuck.
#pragma once

#include <mutex>
#include <string>
#include <vector>

class CTemporaryFiles {
public:
    static CTemporaryFiles &Instance();

    void Add(int dirFd, const std::string &name);
    // Runs fnSettle (which renames or removes the file) and forgets the file,
    // both under the list's lock, so that RemoveAll never sees it half done.
    template <typename Fn>
    auto Settle(int dirFd, const std::string &name, Fn fnSettle)
    {
        std::lock_guard<std::mutex> guard(m_lock);
        Forget(dirFd, name);
        return fnSettle();
    }
    // Unlinks every listed file; the list stays locked, so no job settles one afterwards.
    void RemoveAllAndHold();

private:
    struct CEntry {
        int dirFd;
        std::string name;
    };
    void Forget(int dirFd, const std::string &name);

    std::mutex m_lock;
    std::vector<CEntry> m_entries;
};
