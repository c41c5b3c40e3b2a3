#include "host/convert/derived_file_id.h"

#include <nettle/sha1.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

namespace {

constexpr size_t kReadChunk = 1 << 20;

} // namespace

std::optional<CFileId> DeriveFileId(const std::string &settings, int fd)
{
    static_assert(SHA1_DIGEST_SIZE == std::tuple_size_v<CFileId>);
    sha1_ctx context;
    sha1_init(&context);
    sha1_update(&context, settings.size(), reinterpret_cast<const uint8_t *>(settings.data()));
    std::vector<uint8_t> buffer(kReadChunk);
    for (;;) {
        const ssize_t n = read(fd, buffer.data(), buffer.size());
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            return std::nullopt;
        }
        if (n == 0) {
            break;
        }
        sha1_update(&context, static_cast<size_t>(n), buffer.data());
    }
    CFileId fileId{};
    sha1_digest(&context, fileId.size(), fileId.data());
    return fileId;
}
