/*
 * Hashes the settings text and then the contents of a file into one 20-byte identifier.
 * DeriveFileId feeds both through a CFileIdHasher, which runs two XXH3 states side by side, and
 * reads the file in chunks, so its size does not matter for memory.
 */
#include "host/convert/derived_file_id.h"

#include <unistd.h>
#include <xxhash.h>

#include <cerrno>
#include <cstring>
#include <vector>

namespace {

constexpr size_t kReadChunk = 1 << 20;

// Two 128-bit hashes of the same bytes under different seeds give the 20 bytes.
struct CFileIdHasher {
    XXH3_state_t *states[2] = {XXH3_createState(), XXH3_createState()};

    // The seeds are 0 and 1. A state may be null here when memory ran out; DeriveFileId checks for
    // that before hashing.
    CFileIdHasher()
    {
        for (XXH64_hash_t seed = 0; seed < 2; ++seed) {
            XXH3_128bits_reset_withSeed(states[seed], seed);
        }
    }
    ~CFileIdHasher()
    {
        for (XXH3_state_t *state : states) {
            XXH3_freeState(state);
        }
    }
    CFileIdHasher(const CFileIdHasher &) = delete;
    CFileIdHasher &operator=(const CFileIdHasher &) = delete;

    void Update(const void *pData, size_t cb)
    {
        for (XXH3_state_t *state : states) {
            XXH3_128bits_update(state, pData, cb);
        }
    }
    CFileId Digest() const
    {
        // Two hashes of 16 bytes make 32, of which the first 20 are kept: all of seed 0's and 4 of
        // seed 1's. The canonical form fixes the byte order, so the identifier is the same on
        // every machine.
        uint8_t bytes[2 * sizeof(XXH128_canonical_t)];
        for (size_t i = 0; i < 2; ++i) {
            XXH128_canonical_t canonical;
            XXH128_canonicalFromHash(&canonical, XXH3_128bits_digest(states[i]));
            std::memcpy(bytes + i * sizeof canonical, &canonical, sizeof canonical);
        }
        CFileId fileId{};
        std::memcpy(fileId.data(), bytes, fileId.size());
        return fileId;
    }
};

} // namespace

std::optional<CFileId> DeriveFileId(const std::string &settings, int fd)
{
    static_assert(std::tuple_size_v<CFileId> <= 2 * sizeof(XXH128_canonical_t));
    CFileIdHasher hasher;
    if (hasher.states[0] == nullptr || hasher.states[1] == nullptr) {
        errno = ENOMEM;
        return std::nullopt;
    }
    hasher.Update(settings.data(), settings.size());
    std::vector<uint8_t> buffer(fd < 0 ? 0 : kReadChunk);
    while (fd >= 0) {
        // Reads from the descriptor's current position and leaves it at the end, so the caller
        // must place it first.
        const ssize_t n = read(fd, buffer.data(), buffer.size());
        // A signal that interrupts the read is no failure; the same chunk is asked for again.
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            return std::nullopt;
        }
        if (n == 0) {
            break;
        }
        hasher.Update(buffer.data(), static_cast<size_t>(n));
    }
    return hasher.Digest();
}
