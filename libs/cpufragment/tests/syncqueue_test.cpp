// Tests of the sync queue: capacity, order, wrap-around and many producers with many consumers.
#include "libs/cpufragment/syncqueue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace
{
TEST(SyncQueueTest, HoldsDepthMinusOneInOrderAcrossTheWrap)
{
    u32 buffer[4];
    SSyncQueue queue;
    ASSERT_EQ(0, SyncQueueInit(&queue, buffer, sizeof(u32), 4));
    u32 next_in = 0;
    u32 next_out = 0;
    for (int round = 0; round < 5; ++round)
    {
        for (int i = 0; i < 3; ++i, ++next_in)
            EXPECT_EQ(0, SyncQueueTryPush(&queue, &next_in));
        EXPECT_EQ(-1, SyncQueueTryPush(&queue, &next_in)) << "one slot always stays empty";
        EXPECT_EQ(3, SyncQueueGetCount(&queue));
        for (int i = 0; i < 3; ++i, ++next_out)
        {
            u32 value = 99;
            EXPECT_EQ(0, SyncQueueTryPop(&queue, &value));
            EXPECT_EQ(next_out, value);
        }
        u32 value;
        EXPECT_EQ(-1, SyncQueueTryPop(&queue, &value));
        EXPECT_EQ(0, SyncQueueGetCount(&queue));
    }
    SyncQueueDestroy(&queue);
}

TEST(SyncQueueTest, NullQueueAnswersMinusOne)
{
    u32 value = 0;
    EXPECT_EQ(-1, SyncQueueTryPush(nullptr, &value));
    EXPECT_EQ(-1, SyncQueueTryPop(nullptr, &value));
    EXPECT_EQ(-1, SyncQueueGetCount(nullptr));
    EXPECT_EQ(-1, SyncQueueReset(nullptr));
}

TEST(SyncQueueTest, ManyProducersAndConsumersLoseAndDuplicateNothing)
{
    constexpr u32 depth = 16;
    constexpr u32 per_producer = 20000;
    constexpr u32 producers = 4;
    constexpr u32 consumers = 4;
    u64 buffer[depth];
    SSyncQueue queue;
    SyncQueueInit(&queue, buffer, sizeof(u64), depth);
    std::vector<std::atomic<u32>> seen(producers * per_producer);
    std::atomic<u32> popped{0};
    std::vector<std::thread> threads;
    for (u32 p = 0; p < producers; ++p)
        threads.emplace_back([&, p] {
            for (u32 i = 0; i < per_producer; ++i)
            {
                u64 value = u64(p) * per_producer + i;
                SyncQueuePush(&queue, &value);
            }
        });
    for (u32 c = 0; c < consumers; ++c)
        threads.emplace_back([&] {
            while (popped.load() < producers * per_producer)
            {
                u64 value;
                if (SyncQueueTryPop(&queue, &value) == 0)
                {
                    seen[value].fetch_add(1);
                    popped.fetch_add(1);
                }
            }
        });
    for (std::thread& thread : threads)
        thread.join();
    for (u32 i = 0; i < producers * per_producer; ++i)
        ASSERT_EQ(1u, seen[i].load()) << "value " << i;
    SyncQueueDestroy(&queue);
}
} // namespace
