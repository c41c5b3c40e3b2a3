/*
 * Assigns paths to parts by hash and parses the K/N that picks one. The parser lets no zero count
 * through, which ShardOf relies on when it divides by nCount.
 */
#include "host/library/input_shard.h"

#include <charconv>
#include <filesystem>

#include "host/library/stable_hash.h"

namespace {

bool ParseCount(std::string_view text, uint32_t &value)
{
    const auto [pEnd, errc] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The whole text must be used up, so "4/8" and "4x" are refused, as are signs, spaces and
    // numbers beyond 32 bits.
    return !text.empty() && errc == std::errc() && pEnd == text.data() + text.size();
}

} // namespace

uint32_t ShardOf(std::string_view relativePath, uint32_t nCount)
{
    // Normalized first, so that "./a//b" and "a/b" hash alike.
    const std::string normal = std::filesystem::path(relativePath).lexically_normal().generic_string();
    return static_cast<uint32_t>(StableHash(normal) % nCount) + 1;
}

bool CInputShard::Contains(std::string_view relativePath) const { return ShardOf(relativePath, nCount) == nIndex; }

bool ParseInputShard(std::string_view text, CInputShard &shard, std::string &error)
{
    const size_t nSlash = text.find('/');
    // Filled in a local, so that shard stays unchanged on failure.
    CInputShard parsed;
    if (nSlash == std::string_view::npos || !ParseCount(text.substr(0, nSlash), parsed.nIndex) ||
        !ParseCount(text.substr(nSlash + 1), parsed.nCount)) {
        error = "--shard takes K/N, two whole numbers such as 2/4 (the second of four parts); got '" +
                std::string(text) + "'";
        return false;
    }
    if (parsed.nCount == 0 || parsed.nIndex == 0 || parsed.nIndex > parsed.nCount) {
        error = "--shard " + std::string(text) + ": K must be from 1 to N (parts are counted from 1)";
        return false;
    }
    shard = parsed;
    return true;
}
