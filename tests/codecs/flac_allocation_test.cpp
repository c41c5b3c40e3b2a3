// Write allocates nothing: every buffer of the encode is allocated when the
// encoder opens. Counted through the program's operator new, which every
// container of the encoder and its workers goes through.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>

#include "codecs/flac/flac_stream_encoder.h"
#include "tests/codecs/flac_reference.h"

namespace {

std::atomic<bool> g_bCounting{false};
std::atomic<long> g_nAllocations{0};

} // namespace

// GCC takes the replaced operators for a mismatched pair of malloc and delete.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

void *operator new(std::size_t cb)
{
    if (g_bCounting.load(std::memory_order_relaxed)) {
        g_nAllocations.fetch_add(1, std::memory_order_relaxed);
    }
    void *p = std::malloc(cb == 0 ? 1 : cb);
    if (p == nullptr) {
        throw std::bad_alloc();
    }
    return p;
}

void operator delete(void *p) noexcept { std::free(p); }

void operator delete(void *p, std::size_t) noexcept { std::free(p); }

namespace {

class FlacEncoderAllocations : public ::testing::TestWithParam<uint32_t> {};

TEST_P(FlacEncoderAllocations, NoneWhileWriting)
{
    const std::vector<uint8_t> pcm = MusicLikePcm(600000, 2, 24);
    CMemoryOutput output;
    CFlacStreamEncoder encoder;
    ASSERT_TRUE(encoder.Open({.nChannels = 2, .nBitsPerSample = 24, .nThreads = GetParam()}, output));
    // The output's own growth is not the encoder's.
    output.Reserve(pcm.size());

    g_nAllocations = 0;
    g_bCounting = true;
    bool bOk = true;
    for (size_t at = 0; bOk && at < pcm.size(); at += 16383) {
        bOk = encoder.Write(pcm.data() + at, std::min<size_t>(16383, pcm.size() - at));
    }
    g_bCounting = false;

    EXPECT_TRUE(bOk);
    EXPECT_EQ(g_nAllocations.load(), 0);
    EXPECT_TRUE(encoder.Finish());
}

INSTANTIATE_TEST_SUITE_P(SerialAndThreads, FlacEncoderAllocations, ::testing::Values(1u, 4u));

} // namespace
