// The one hash of the library pieces: XXH3 (64 bits) of libxxhash, whose
// output is the same on every platform and in every release of the library,
// so that every machine and every version computes the same value (shard
// assignment, content comparison).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

uint64_t StableHash(std::string_view bytes);

// The hash of a file's bytes as 16 lower-case hexadecimal digits; empty, with
// the reason in error (naming the file), when it cannot be read.
std::string HashFileContent(const std::string &path, std::string &error);
