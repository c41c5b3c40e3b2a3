#include "host/convert/pending_output.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <random>

CPendingOutput::~CPendingOutput() { Discard(); }

bool CPendingOutput::Create()
{
    const std::filesystem::path output(m_output);
    std::random_device random;
    for (int attempt = 0; attempt < 100; ++attempt) {
        char tag[16];
        std::snprintf(tag, sizeof tag, "%08x", random());
        std::filesystem::path name = "." + output.stem().string() + ".quarnel-" + tag;
        name += output.extension();
        const std::string temp = (output.parent_path() / name).string();
        const int fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0) {
            close(fd);
            m_temp = temp;
            return true;
        }
        if (errno != EEXIST) {
            m_error = std::strerror(errno);
            return false;
        }
    }
    m_error = "no free temporary name";
    return false;
}

bool CPendingOutput::Commit(bool bReplace)
{
    const unsigned flags = bReplace ? 0u : RENAME_NOREPLACE;
    if (renameat2(AT_FDCWD, m_temp.c_str(), AT_FDCWD, m_output.c_str(), flags) != 0) {
        m_error = std::strerror(errno);
        return false;
    }
    m_temp.clear();
    return true;
}

void CPendingOutput::Discard()
{
    if (!m_temp.empty()) {
        unlink(m_temp.c_str());
        m_temp.clear();
    }
}
