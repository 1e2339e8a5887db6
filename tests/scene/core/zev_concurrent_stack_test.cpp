/*
 * Checks a stack that several threads may push to and pop from at once, first for order on one
 * thread, then for lost or doubled blocks under contention. The stack links blocks through their
 * own memory, so a block must stay alive for as long as it is on the stack.
 */
#include "scene/core/zev_concurrent_stack.h"

#include <gtest/gtest.h>

#include <set>
#include <thread>
#include <vector>

namespace {

struct Block {
    // This pointer is the stack's to overwrite; owner and index lie behind it and must survive.
    void* link;
    int owner;
    int index;
};

TEST(ZevConcurrentStack, LastPushedComesOutFirst)
{
    ZevConcurrentStack stack;
    Block a{}, b{}, c{};
    EXPECT_EQ(stack.Pop(), nullptr);
    stack.Push(&a);
    stack.Push(&b);
    stack.Push(&c);
    EXPECT_EQ(stack.Pop(), &c);
    EXPECT_EQ(stack.Pop(), &b);
    EXPECT_EQ(stack.Pop(), &a);
    EXPECT_EQ(stack.Pop(), nullptr);
    EXPECT_TRUE(stack.IsEmpty());
}

TEST(ZevConcurrentStack, NoBlockIsLostOrDuplicatedUnderThreads)
{
    constexpr int kThreads = 4;
    constexpr int kBlocksPerThread = 2000;
    std::vector<std::vector<Block>> blocks(kThreads, std::vector<Block>(kBlocksPerThread));
    std::vector<std::vector<Block*>> popped(kThreads);
    ZevConcurrentStack stack;

    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            // Push and pop interleaved, so the stack is contended both ways.
            for (int i = 0; i < kBlocksPerThread; ++i) {
                // Filled before the push: once on the stack, the block may be popped by another
                // thread.
                blocks[t][i] = Block{nullptr, t, i};
                stack.Push(&blocks[t][i]);
                // One pop for two pushes leaves at least 4000 of the 8000 blocks for the drain
                // after the join.
                if (i % 2 == 1) {
                    if (void* block = stack.Pop())
                        popped[t].push_back(static_cast<Block*>(block));
                }
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();

    std::set<Block*> seen;
    size_t total = 0;
    for (const auto& list : popped) {
        total += list.size();
        seen.insert(list.begin(), list.end());
    }
    while (void* block = stack.Pop()) {
        seen.insert(static_cast<Block*>(block));
        ++total;
    }
    EXPECT_EQ(total, size_t{kThreads} * kBlocksPerThread);
    EXPECT_EQ(seen.size(), total) << "a block came out twice";
    for (Block* block : seen) {
        ASSERT_GE(block->owner, 0);
        ASSERT_LT(block->owner, kThreads);
        // Owner and index lead back to the block's own address unless something wrote over them.
        EXPECT_EQ(block, &blocks[block->owner][block->index]);
    }
}

}  // namespace
