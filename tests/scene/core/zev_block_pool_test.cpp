/*
 * Exercises a pool of equal-sized blocks that keeps released ones on a free list and makes new
 * ones when the list is empty and its limit allows. Allocate takes the block released last, and
 * FreeAll or destruction gives back what the list holds. Counting hooks watch the memory below the
 * pool, so the tests can tell a reused block from a new one. Plain and concurrent pools are
 * expected to hand blocks out in the same order.
 */
#include "scene/core/zev_block_pool.h"

#include "counting_hooks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <thread>
#include <vector>

namespace {

TEST(ZevBlockPool, PoolWithoutRoomGivesNullUntilABlockIsReleased)
{
    CountingHooks hooks;
    {
        // With a maximum of 0 the free count can never be below it, so an empty pool makes nothing
        // and answers null.
        ZevBlockPool pool(24, 0, false, false);
        EXPECT_EQ(pool.Allocate(), nullptr);
        EXPECT_EQ(hooks.Allocations(), 0u);

        // Release takes in a block the pool did not make. It has to come from ZevMalloc, because
        // the pool later frees it like its own.
        void* outside = ZevMalloc(24);
        pool.Release(outside);
        EXPECT_EQ(pool.GetFreeCount(), 1);
        EXPECT_EQ(pool.Allocate(), outside);
        EXPECT_EQ(pool.GetFreeCount(), 0);
        EXPECT_EQ(pool.Allocate(), nullptr);
        pool.Release(outside);
    }
    EXPECT_EQ(hooks.LiveBlocks(), 0u) << "the pool frees what it holds when destroyed";
}

TEST(ZevBlockPool, PrefilledBlocksComeFirstThenNewOnes)
{
    CountingHooks hooks;
    ZevBlockPool pool(24, 2, false, false);
    EXPECT_EQ(hooks.Allocations(), 2u);
    EXPECT_EQ(pool.GetFreeCount(), 2);
    void* first = pool.Allocate();
    void* second = pool.Allocate();
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(hooks.Allocations(), 2u) << "prefilled blocks are handed out before new memory";
    EXPECT_EQ(pool.GetFreeCount(), 0);

    // With the free count at 0 (below the maximum of 2) the pool makes more.
    void* third = pool.Allocate();
    ASSERT_NE(third, nullptr);
    EXPECT_EQ(hooks.Allocations(), 3u);
    EXPECT_GE(hooks.SizeOf(third), 24u);
    EXPECT_EQ(pool.GetFreeCount(), 0);

    for (void* block : {first, second, third})
        pool.Release(block);
    // The free count may pass the maximum of 2: Release keeps the third block too.
    EXPECT_EQ(pool.GetFreeCount(), 3);
    pool.FreeAll();
    EXPECT_EQ(pool.GetFreeCount(), 0);
    EXPECT_EQ(hooks.LiveBlocks(), 0u);
}

TEST(ZevBlockPool, LastReleasedIsHandedOutFirst)
{
    for (bool concurrent : {false, true}) {
        ZevBlockPool pool(24, 0, true, concurrent);
        // The third argument lifts the limit, which reads back as INT64_MAX although the count
        // given was 0.
        EXPECT_EQ(pool.GetMaxCount(), INT64_MAX);
        void* a = pool.Allocate();
        void* b = pool.Allocate();
        ASSERT_NE(a, nullptr);
        ASSERT_NE(b, nullptr);
        pool.Release(a);
        pool.Release(b);
        EXPECT_EQ(pool.Allocate(), b) << "concurrent " << concurrent;
        EXPECT_EQ(pool.Allocate(), a) << "concurrent " << concurrent;
        pool.Release(a);
        pool.Release(b);
    }
}

TEST(ZevBlockPool, PopFreeBlockLeavesTheFreeCount)
{
    ZevBlockPool pool(16, 1, false, false);
    void* block = pool.PopFreeBlock();
    ASSERT_NE(block, nullptr);
    // The block has left the list but the count still says 1, so after a pop it no longer tells
    // how many blocks are there. The caller now owns the block and frees it.
    EXPECT_EQ(pool.GetFreeCount(), 1);
    EXPECT_EQ(pool.PopFreeBlock(), nullptr);
    ZevFree(block);
}

TEST(ZevBlockPool, BlocksSmallerThanALinkStillHoldTheirBytes)
{
    // A block on the free list has to hold a link, which is larger than these two bytes. Distinct
    // patterns would show neighbours that overlap.
    ZevBlockPool pool(2, 3, false, true);
    std::vector<unsigned char*> blocks;
    for (int i = 0; i < 3; ++i) {
        auto* block = static_cast<unsigned char*>(pool.Allocate());
        ASSERT_NE(block, nullptr);
        block[0] = static_cast<unsigned char>(0xA0 + i);
        block[1] = static_cast<unsigned char>(0xB0 + i);
        blocks.push_back(block);
    }
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(blocks[i][0], 0xA0 + i);
        EXPECT_EQ(blocks[i][1], 0xB0 + i);
    }
    for (unsigned char* block : blocks)
        pool.Release(block);
}

TEST(ZevBlockPool, ConcurrentPoolKeepsItsCountUnderThreads)
{
    ZevBlockPool pool(32, 8, true, true);
    constexpr int kThreads = 4;
    constexpr int kRounds = 5000;
    std::vector<std::set<void*>> seen(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&pool, &seen, t] {
            for (int i = 0; i < kRounds; ++i) {
                auto* block = static_cast<int*>(pool.Allocate());
                seen[t].insert(block);
                block[2] = t;  // beyond the link: a block handed out twice would be overwritten
                std::this_thread::yield();
                EXPECT_EQ(block[2], t);
                pool.Release(block);
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    // Four threads hold at most four blocks at once, so some prefilled ones may never be seen.
    // With four seen, the larger of 8 and 4 is still the 8 on the list.
    std::set<void*> all;
    for (const auto& blocks : seen)
        all.insert(blocks.begin(), blocks.end());
    // Every block is back on the free list, counted once: the eight made at
    // the start plus any made while all of those were out.
    EXPECT_EQ(pool.GetFreeCount(), static_cast<int64_t>(std::max<size_t>(8, all.size())));
}

}  // namespace
