/*
 * Checks atomic operations on 64-bit integers: first their return values and stored results on a
 * single thread, then that concurrent updates do not get lost. Functions named
 * Fetch-then-operation return the old value, and those ending in Fetch return the new one. The
 * operations with a plain two-argument form run through one table, the others have their own
 * tests.
 */
#include "scene/core/zev_atomic.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <thread>
#include <vector>

namespace {

// Values wider than 32 bits catch any operation that truncates.
constexpr int64_t kHigh = int64_t{0x1234567800000000};

struct FetchCase {
    const char* name;
    int64_t (*operation)(int64_t*, int64_t);
    int64_t start;
    int64_t operand;
    // What the call returns, while the next field is what remains in memory. The two differ for
    // the forms that return the old value.
    int64_t result;
    int64_t after;
};

TEST(ZevAtomic, FetchAndOperateResults)
{
    const FetchCase cases[] = {
        {"FetchAdd", ZevAtomicFetchAdd, kHigh, 5, kHigh, kHigh + 5},
        {"FetchSubtract", ZevAtomicFetchSubtract, kHigh, 5, kHigh, kHigh - 5},
        {"FetchOr", ZevAtomicFetchOr, kHigh, 0xF, kHigh, kHigh | 0xF},
        {"FetchAnd", ZevAtomicFetchAnd, kHigh | 0xFF, 0x0F, kHigh | 0xFF, 0x0F},
        {"FetchXor", ZevAtomicFetchXor, kHigh, kHigh | 1, kHigh, 1},
        {"FetchNand", ZevAtomicFetchNand, 12, 10, 12, -9},
        {"AddFetch", ZevAtomicAddFetch, kHigh, 5, kHigh + 5, kHigh + 5},
        {"SubtractFetch", ZevAtomicSubtractFetch, 3, 5, -2, -2},
        {"OrFetch", ZevAtomicOrFetch, kHigh, 0xF, kHigh | 0xF, kHigh | 0xF},
        {"AndFetch", ZevAtomicAndFetch, kHigh | 0xFF, 0x0F, 0x0F, 0x0F},
        {"XorFetch", ZevAtomicXorFetch, kHigh, kHigh | 1, 1, 1},
        // not (12 and 10) is not 8: the whole word is inverted.
        {"NandFetch", ZevAtomicNandFetch, 12, 10, -9, -9},
        {"Exchange", ZevAtomicExchange, kHigh, -7, kHigh, -7},
    };
    for (const FetchCase& c : cases) {
        int64_t value = c.start;
        EXPECT_EQ(c.operation(&value, c.operand), c.result) << c.name;
        EXPECT_EQ(value, c.after) << c.name;
    }
}

TEST(ZevAtomic, BooleanOperationsChangeTheValue)
{
    int64_t value = kHigh;
    EXPECT_TRUE(ZevAtomicAdd(&value, 3));
    EXPECT_TRUE(ZevAtomicSubtract(&value, 1));
    // The running value is kHigh + 3 - 1. The or then adds 0x10, the and clears the 2, and the xor
    // removes kHigh, which leaves 0x10.
    EXPECT_EQ(value, kHigh + 2);
    EXPECT_TRUE(ZevAtomicOr(&value, 0x10));
    EXPECT_TRUE(ZevAtomicAnd(&value, ~int64_t{2}));
    EXPECT_TRUE(ZevAtomicXor(&value, kHigh));
    EXPECT_EQ(value, 0x10);
    EXPECT_TRUE(ZevAtomicNand(&value, 0x10));
    EXPECT_EQ(value, ~int64_t{0x10});
}

TEST(ZevAtomic, IncrementsAndDecrements)
{
    int64_t value = kHigh;
    ZevAtomicIncrement(&value);
    EXPECT_EQ(value, kHigh + 1);
    ZevAtomicDecrement(&value);
    ZevAtomicDecrement(&value);
    // The low 32 bits of kHigh are zero, so going one below it borrows from the upper half, which
    // a 32-bit decrement would miss.
    EXPECT_EQ(value, kHigh - 1);
    EXPECT_EQ(ZevAtomicFetchIncrement(&value), kHigh - 1);
    EXPECT_EQ(ZevAtomicFetchDecrement(&value), kHigh);
    EXPECT_EQ(ZevAtomicIncrementFetch(&value), kHigh);
    EXPECT_EQ(ZevAtomicDecrementFetch(&value), kHigh - 1);
}

TEST(ZevAtomic, CompareExchangeStoresOnlyOnMatch)
{
    int64_t value = kHigh;
    // The second argument is the expected value and the third the replacement; on a mismatch the
    // word keeps its value.
    EXPECT_FALSE(ZevAtomicCompareExchange(&value, kHigh + 1, 9));
    EXPECT_EQ(value, kHigh);
    EXPECT_TRUE(ZevAtomicCompareExchange(&value, kHigh, 9));
    EXPECT_EQ(value, 9);
}

TEST(ZevAtomic, ExchangeOneReportsWhetherTheWordWasFree)
{
    int64_t word = 0;
    // The old value comes back: 0 means this call took the word, and 1 means it was already taken.
    EXPECT_EQ(ZevAtomicExchangeOne(&word), 0);
    EXPECT_EQ(ZevAtomicExchangeOne(&word), 1);
    EXPECT_EQ(word, 1);
}

TEST(ZevAtomic, WrapsAtTheEndsOfTheRange)
{
    int64_t value = INT64_MAX;
    // Overflow wraps in two's complement: the maximum plus 1 is the minimum, and subtracting 1
    // leads back.
    EXPECT_EQ(ZevAtomicIncrementFetch(&value), INT64_MIN);
    EXPECT_EQ(ZevAtomicSubtractFetch(&value, 1), INT64_MAX);
}

TEST(ZevAtomic, NoUpdateIsLostBetweenThreads)
{
    int64_t counter = 0;
    constexpr int kThreads = 4;
    constexpr int kRounds = 50000;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&counter] {
            for (int i = 0; i < kRounds; ++i) {
                // Two different operations hit the same word, adding 1 + 2 = 3 per round, so they
                // must be atomic with respect to each other too.
                ZevAtomicIncrement(&counter);
                ZevAtomicFetchAdd(&counter, 2);
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    // The plain read is valid because the threads have been joined. The total is 4 * 50000 * 3 =
    // 600000.
    EXPECT_EQ(counter, int64_t{kThreads} * kRounds * 3);
}

}  // namespace
