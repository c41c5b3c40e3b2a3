// The frames that a host's encoders put into their files. The converter does
// not count the last partial block it hands a host's encoder; this count holds
// every frame, so it is what the files hold.
#pragma once

#include <qrt/wintypes.h>

#include <atomic>

using CEncodedFrames = std::atomic<ULONGLONG>;
