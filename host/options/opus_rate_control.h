// How the Opus encoder holds its bit rate: --vbr (the default), --cvbr or --hard-cbr.
#pragma once

#include <cstdint>

enum class EOpusRateControl : uint8_t { Vbr, ConstrainedVbr, HardCbr };
