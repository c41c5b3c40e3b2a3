#include "host/library/stable_hash.h"

#include <fcntl.h>
#include <unistd.h>
#include <xxhash.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

namespace {

constexpr size_t kReadBytes = 1 << 18;

struct CStateFree {
    void operator()(XXH3_state_t *pState) const { XXH3_freeState(pState); }
};

std::string ReadError(const std::string &path, const char *pszWhat)
{
    return "cannot " + std::string(pszWhat) + " '" + path + "' to compare its content: " + std::strerror(errno);
}

std::string Hex(uint64_t value)
{
    char text[17];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(value));
    return text;
}

} // namespace

uint64_t StableHash(std::string_view bytes) { return XXH3_64bits(bytes.data(), bytes.size()); }

std::string HashFileContent(const std::string &path, std::string &error)
{
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        error = ReadError(path, "open");
        return {};
    }
    posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
    std::unique_ptr<XXH3_state_t, CStateFree> state(XXH3_createState());
    XXH3_64bits_reset(state.get());
    std::vector<char> buffer(kReadBytes);
    ssize_t cbRead = 0;
    while ((cbRead = read(fd, buffer.data(), buffer.size())) != 0) {
        if (cbRead < 0 && errno == EINTR) {
            continue;
        }
        if (cbRead < 0) {
            error = ReadError(path, "read");
            close(fd);
            return {};
        }
        XXH3_64bits_update(state.get(), buffer.data(), static_cast<size_t>(cbRead));
    }
    close(fd);
    return Hex(XXH3_64bits_digest(state.get()));
}
