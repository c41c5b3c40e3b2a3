// CFileSizeLimit: while it lives, files this process writes may not grow past
// a size; a write beyond fails with EFBIG (SIGXFSZ is ignored meanwhile), as
// a write fails on a full disk. Header only, like temp_folder.h.
#pragma once

#include <sys/resource.h>

#include <csignal>

class CFileSizeLimit {
public:
    explicit CFileSizeLimit(rlim_t cbLimit)
    {
        getrlimit(RLIMIT_FSIZE, &m_saved);
        m_pfnSaved = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = m_saved;
        limit.rlim_cur = cbLimit;
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~CFileSizeLimit()
    {
        setrlimit(RLIMIT_FSIZE, &m_saved);
        std::signal(SIGXFSZ, m_pfnSaved);
    }
    CFileSizeLimit(const CFileSizeLimit &) = delete;
    CFileSizeLimit &operator=(const CFileSizeLimit &) = delete;

private:
    rlimit m_saved{};
    void (*m_pfnSaved)(int);
};
