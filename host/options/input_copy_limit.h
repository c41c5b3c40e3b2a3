// The default of --max-input-size, which the input reader also takes when no limit is given.
#pragma once

#include <cstdint>

// The most that is copied of an input that cannot seek, unless --max-input-size says otherwise.
constexpr uint64_t kDefaultMaxCopyBytes = uint64_t{4} << 30;
