// --shard K/N: the K-th of N parts of the inputs (K from 1), so that N machines
// or runs can share one library. A file belongs to part
// StableHash(path below the input root) % N + 1, which every machine computes
// alike; every file is in exactly one part.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

struct CInputShard {
    uint32_t nIndex = 1; // K, from 1
    uint32_t nCount = 1; // N

    // True when the file (its path below the input root, as the walk gives it;
    // "./" and repeated '/' do not change the part) is in this part.
    bool Contains(std::string_view relativePath) const;
};

// The part of a path among nCount, from 1.
uint32_t ShardOf(std::string_view relativePath, uint32_t nCount);

// Parses "K/N"; false with the reason in error for anything else.
bool ParseInputShard(std::string_view text, CInputShard &shard, std::string &error);
