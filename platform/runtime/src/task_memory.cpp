// Task memory: one allocator for every module in the process. Each block
// carries a small header so that a foreign or already freed pointer is caught
// and the number of live blocks can be reported.
#include <atomic>
#include <cstdio>
#include <cstdlib>

#include <qrt/com.h>

namespace {

constexpr uint64_t kLiveMagic = 0x51525454534B4D4Dull;  // live block
constexpr uint64_t kFreedMagic = 0x5152544652454544ull; // freed block

// 16 bytes, so that the caller's block keeps malloc's alignment.
struct alignas(16) BlockHeader {
    uint64_t magic;
};
static_assert(sizeof(BlockHeader) == 16);

// The count of live blocks, spread over cache lines: a thread counts on the
// line of its own shard, so threads allocating in parallel do not contend for
// one line. A block freed on another thread than the one that allocated it
// makes one shard negative and another positive; only the sum means anything.
constexpr size_t kCountShards = 64;

struct alignas(64) CountShard {
    std::atomic<long> cBlocks{0};
};

CountShard g_Shards[kCountShards];

std::atomic<long> &ThreadShard()
{
    static std::atomic<size_t> s_iNext{0};
    thread_local const size_t t_iShard = s_iNext.fetch_add(1, std::memory_order_relaxed) % kCountShards;
    return g_Shards[t_iShard].cBlocks;
}

BlockHeader *HeaderOf(void *pv)
{
    auto *header = reinterpret_cast<BlockHeader *>(static_cast<unsigned char *>(pv) - sizeof(BlockHeader));
    if (header->magic != kLiveMagic) {
        std::fprintf(stderr, "quarnelrt: task memory block %p freed twice or not from CoTaskMemAlloc\n", pv);
        std::abort();
    }
    return header;
}

void *BlockOf(BlockHeader *header) { return reinterpret_cast<unsigned char *>(header) + sizeof(BlockHeader); }

} // namespace

extern "C" {

LPVOID CoTaskMemAlloc(SIZE_T cb)
{
    if (cb > SIZE_MAX - sizeof(BlockHeader)) {
        return nullptr;
    }
    auto *header = static_cast<BlockHeader *>(std::malloc(sizeof(BlockHeader) + cb));
    if (header == nullptr) {
        return nullptr;
    }
    header->magic = kLiveMagic;
    ThreadShard().fetch_add(1, std::memory_order_relaxed);
    return BlockOf(header);
}

LPVOID CoTaskMemRealloc(LPVOID pv, SIZE_T cb)
{
    if (pv == nullptr) {
        return CoTaskMemAlloc(cb);
    }
    if (cb == 0) {
        CoTaskMemFree(pv);
        return nullptr;
    }
    BlockHeader *header = HeaderOf(pv);
    if (cb > SIZE_MAX - sizeof(BlockHeader)) {
        return nullptr;
    }
    auto *moved = static_cast<BlockHeader *>(std::realloc(header, sizeof(BlockHeader) + cb));
    if (moved == nullptr) {
        return nullptr;
    }
    return BlockOf(moved);
}

void CoTaskMemFree(LPVOID pv)
{
    if (pv == nullptr) {
        return;
    }
    BlockHeader *header = HeaderOf(pv);
    header->magic = kFreedMagic;
    ThreadShard().fetch_sub(1, std::memory_order_relaxed);
    std::free(header);
}

long QrtTaskMemBlocksOutstanding()
{
    long cBlocks = 0;
    for (const CountShard &shard : g_Shards) {
        cBlocks += shard.cBlocks.load(std::memory_order_relaxed);
    }
    return cBlocks;
}
}
