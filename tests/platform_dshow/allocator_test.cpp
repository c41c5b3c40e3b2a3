// CMemAllocator and CMediaSample: properties, the commit protocol and the
// life of samples that outlive a decommit.
#include <cstdint>
#include <limits>

#include <gtest/gtest.h>

#include <qbase/mem_allocator.h>

#include <qrt/com_ptr.h>

namespace {

// Drives a memory allocator through its COM interfaces in the order they demand: set the
// properties, commit, get buffers, decommit. Properties and commit state live in the allocator, so
// each test takes a fresh one from this helper. Samples are held in smart pointers, and resetting
// such a pointer is what gives a buffer back. The tests check what is refused out of order, what a
// returned sample looks like when it is handed out again, and that a sample's memory stays usable
// after its allocator is let go.
CComPtr<IMemAllocator> NewAllocator()
{
    CComPtr<IMemAllocator> allocator;
    EXPECT_EQ(S_OK, CreateMemoryAllocator(allocator.Put()));
    return allocator;
}

} // namespace

TEST(MemAllocator, SetPropertiesRoundsAndRefusesBadRequests)
{
    const LONG lMax = std::numeric_limits<LONG>::max();
    // The size and the prefix together are rounded up to the alignment, and the prefix is then
    // taken off again: 100 with alignment 16 gives 112, while 100 + 4 = 104 rounds to 112 and
    // leaves 108. An alignment of 0 or 3 is refused as no power of two. The last two rows have
    // valid fields, but the total of four buffers, or the rounded size of one, no longer fits in a
    // LONG.
    const struct {
        ALLOCATOR_PROPERTIES request;
        HRESULT hrExpected;
        LONG cbActualBuffer;
    } cases[] = {
        {{2, 100, 16, 0}, S_OK, 112},        {{2, 100, 16, 4}, S_OK, 108},
        {{1, 100, 1, 0}, S_OK, 100},         {{2, 100, 0, 0}, VFW_E_BADALIGN, 0},
        {{2, 100, 3, 0}, VFW_E_BADALIGN, 0}, {{2, -1, 1, 0}, E_INVALIDARG, 0},
        {{-1, 100, 1, 0}, E_INVALIDARG, 0},  {{4, lMax / 2, 1, 0}, E_INVALIDARG, 0},
        {{1, lMax, 16, 0}, E_INVALIDARG, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.request.cbBuffer);
        CComPtr<IMemAllocator> allocator = NewAllocator();
        ALLOCATOR_PROPERTIES request = c.request;
        // Zeroed so that a refused request can be seen to report no buffer size.
        ALLOCATOR_PROPERTIES actual = {};
        EXPECT_EQ(c.hrExpected, allocator->SetProperties(&request, &actual));
        EXPECT_EQ(c.cbActualBuffer, actual.cbBuffer);
    }
}

TEST(MemAllocator, BuffersAreHandedOutOnlyWhileCommitted)
{
    CComPtr<IMemAllocator> allocator = NewAllocator();
    CComPtr<IMediaSample> first;
    // Without a commit the call fails at once, even though it was not told to avoid waiting.
    // Commit in turn fails until a size has been set.
    EXPECT_EQ(VFW_E_NOT_COMMITTED, allocator->GetBuffer(first.Put(), nullptr, nullptr, 0));
    EXPECT_EQ(VFW_E_SIZENOTSET, allocator->Commit());

    // With the rounding shown in the table above, 256 + 8 = 264 goes up to 288 and leaves 280
    // bytes, so the checks below use actual.cbBuffer and not 256.
    ALLOCATOR_PROPERTIES request = {2, 256, 32, 8};
    ALLOCATOR_PROPERTIES actual;
    ASSERT_EQ(S_OK, allocator->SetProperties(&request, &actual));
    ASSERT_EQ(S_OK, allocator->Commit());
    EXPECT_EQ(VFW_E_ALREADY_COMMITTED, allocator->SetProperties(&request, &actual));

    CComPtr<IMediaSample> second;
    CComPtr<IMediaSample> third;
    ASSERT_EQ(S_OK, allocator->GetBuffer(first.Put(), nullptr, nullptr, 0));
    ASSERT_EQ(S_OK, allocator->GetBuffer(second.Put(), nullptr, nullptr, 0));
    // Both buffers are out. Without AM_GBF_NOWAIT this call would wait for a release that only
    // this same thread could make.
    EXPECT_EQ(VFW_E_TIMEOUT, allocator->GetBuffer(third.Put(), nullptr, nullptr, AM_GBF_NOWAIT));

    BYTE *pData = nullptr;
    ASSERT_EQ(S_OK, first->GetPointer(&pData));
    // The alignment holds for the data pointer itself, not for the start of the prefix in front of
    // it.
    EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(pData) % 32);
    EXPECT_EQ(actual.cbBuffer, first->GetSize());
    // The valid length runs from 0 to GetSize(); a negative length gets the same error as one that
    // is too long.
    EXPECT_EQ(VFW_E_BUFFER_OVERFLOW, first->SetActualDataLength(first->GetSize() + 1));
    EXPECT_EQ(VFW_E_BUFFER_OVERFLOW, first->SetActualDataLength(-1));
    EXPECT_EQ(S_OK, first->SetActualDataLength(10));
    EXPECT_EQ(10, first->GetActualDataLength());
    // Writes the last byte of the reported size, which has to be usable memory beyond the 256
    // requested.
    pData[actual.cbBuffer - 1] = 0xAB;

    // A sample released while committed goes back to the pool, reset.
    first.Reset();
    // second is still held, so this succeeds without waiting only if the reset above returned its
    // buffer. The length set to 10 must be back at the full size.
    ASSERT_EQ(S_OK, allocator->GetBuffer(first.Put(), nullptr, nullptr, AM_GBF_NOWAIT));
    EXPECT_EQ(actual.cbBuffer, first->GetActualDataLength());
}

TEST(MemAllocator, SamplesOutliveDecommitAndTheLastAllocatorReference)
{
    CComPtr<IMemAllocator> allocator = NewAllocator();
    ALLOCATOR_PROPERTIES request = {1, 64, 1, 0};
    ALLOCATOR_PROPERTIES actual;
    ASSERT_EQ(S_OK, allocator->SetProperties(&request, &actual));
    ASSERT_EQ(S_OK, allocator->Commit());
    CComPtr<IMediaSample> sample;
    ASSERT_EQ(S_OK, allocator->GetBuffer(sample.Put(), nullptr, nullptr, 0));
    // Decommit succeeds while a sample is still out: it stops new buffers but does not take this
    // one away.
    ASSERT_EQ(S_OK, allocator->Decommit());
    CComPtr<IMediaSample> none;
    EXPECT_EQ(VFW_E_NOT_COMMITTED, allocator->GetBuffer(none.Put(), nullptr, nullptr, 0));
    // Drops the test's last reference to the allocator, so from here on the sample alone must keep
    // its memory alive.
    allocator.Reset();

    BYTE *pData = nullptr;
    ASSERT_EQ(S_OK, sample->GetPointer(&pData));
    pData[63] = 1;
    sample.Reset();
}

TEST(MediaSample, TimesAndFlags)
{
    CComPtr<IMemAllocator> allocator = NewAllocator();
    ALLOCATOR_PROPERTIES request = {1, 16, 1, 0};
    ALLOCATOR_PROPERTIES actual;
    ASSERT_EQ(S_OK, allocator->SetProperties(&request, &actual));
    ASSERT_EQ(S_OK, allocator->Commit());
    CComPtr<IMediaSample> sample;
    ASSERT_EQ(S_OK, allocator->GetBuffer(sample.Put(), nullptr, nullptr, 0));

    REFERENCE_TIME tStart = 0;
    REFERENCE_TIME tEnd = 0;
    EXPECT_EQ(VFW_E_SAMPLE_TIME_NOT_SET, sample->GetTime(&tStart, &tEnd));
    REFERENCE_TIME tSet = 100;
    ASSERT_EQ(S_OK, sample->SetTime(&tSet, nullptr));
    // With no stop time set, GetTime still succeeds, with a code of its own, and reports start + 1
    // as the end: 100 gives 101.
    EXPECT_EQ(VFW_S_NO_STOP_TIME, sample->GetTime(&tStart, &tEnd));
    EXPECT_EQ(101, tEnd);
    REFERENCE_TIME tSetEnd = 200;
    ASSERT_EQ(S_OK, sample->SetTime(&tSet, &tSetEnd));
    EXPECT_EQ(S_OK, sample->GetTime(&tStart, &tEnd));
    EXPECT_EQ(200, tEnd);

    EXPECT_EQ(S_FALSE, sample->IsSyncPoint());
    sample->SetSyncPoint(TRUE);
    sample->SetDiscontinuity(TRUE);
    EXPECT_EQ(S_OK, sample->IsSyncPoint());
    EXPECT_EQ(S_OK, sample->IsDiscontinuity());
    AM_MEDIA_TYPE *pmt = nullptr;
    // S_FALSE means that the sample carries no type of its own; the pointer is then null and there
    // is nothing to free.
    EXPECT_EQ(S_FALSE, sample->GetMediaType(&pmt));
    EXPECT_EQ(nullptr, pmt);
}
