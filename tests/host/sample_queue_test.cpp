// The queue between the source's reading and delivery threads: order, no lost
// wake-up at either mark, and a reader released by Interrupt when nobody drains.
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <thread>

#include "host/source/sample_queue.h"

namespace {

constexpr auto kHang = std::chrono::seconds(20);

// Entries carry their index in hrEnd; no media sample is needed.
CQueuedSample Entry(int i) { return {nullptr, static_cast<HRESULT>(i)}; }

struct QueueShape {
    const char *name;
    size_t nCapacity, nHighMark, nLowMark;
    bool bWaitForRoom; // the reader waits for the low mark before each push
    bool bSlowConsumer;
};

class SampleQueueOrder : public testing::TestWithParam<QueueShape> {};

TEST_P(SampleQueueOrder, HandsOverEveryEntryInOrderWithoutHanging)
{
    const QueueShape shape = GetParam();
    constexpr int kEntries = 2000;
    CSampleQueue queue;
    queue.Reset(shape.nCapacity, shape.nHighMark, shape.nLowMark);
    auto producer = std::async(std::launch::async, [&] {
        for (int i = 0; i < kEntries; ++i) {
            if (shape.bWaitForRoom) {
                queue.WaitForRoom();
            }
            queue.Push(Entry(i));
        }
    });
    auto consumer = std::async(std::launch::async, [&] {
        int nInOrder = 0;
        for (int i = 0; i < kEntries; ++i) {
            nInOrder += queue.Pop().hrEnd == i ? 1 : 0;
            if (shape.bSlowConsumer && i % 64 == 0) {
                std::this_thread::sleep_for(std::chrono::microseconds(200));
            }
        }
        return nInOrder;
    });
    ASSERT_EQ(producer.wait_for(kHang), std::future_status::ready) << "the reader hangs";
    ASSERT_EQ(consumer.wait_for(kHang), std::future_status::ready) << "the delivery hangs";
    EXPECT_EQ(consumer.get(), kEntries);
}

INSTANTIATE_TEST_SUITE_P(Shapes, SampleQueueOrder,
                         testing::Values(QueueShape{"LowMarkSlowConsumer", 9, 7, 4, true, true},
                                         QueueShape{"LowMarkFastConsumer", 9, 7, 4, true, false},
                                         QueueShape{"FullQueueSlowConsumer", 3, 2, 0, false, true},
                                         QueueShape{"OneBuffer", 2, 0, 0, true, true}),
                         [](const testing::TestParamInfo<QueueShape> &shapeInfo) {
                             return std::string(shapeInfo.param.name);
                         });

TEST(SampleQueue, InterruptReleasesAReaderWaitingForRoom)
{
    CSampleQueue queue;
    queue.Reset(5, 2, 0);
    queue.Push(Entry(0));
    queue.Push(Entry(1));
    auto reader = std::async(std::launch::async, [&] { queue.WaitForRoom(); });
    EXPECT_EQ(reader.wait_for(std::chrono::milliseconds(50)), std::future_status::timeout);
    queue.Interrupt();
    ASSERT_EQ(reader.wait_for(kHang), std::future_status::ready);
    // Until the next Reset, waiting for room returns at once.
    queue.WaitForRoom();
}

} // namespace
