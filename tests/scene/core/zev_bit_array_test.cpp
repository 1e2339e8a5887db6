/*
 * Checks a bit array that grows on demand: its byte size after construction and writes, its
 * searches up and down for set bits, and its state when memory runs out. Writes past the end
 * enlarge the array whether they set or clear a bit, while reads past the end answer false.
 * Failing hooks are in place for one inner scope, so growth can be refused and then tried again on
 * the same array.
 */
#include "scene/core/zev_bit_array.h"

#include "failing_hooks.h"

#include <gtest/gtest.h>

namespace {

TEST(ZevBitArrayTest, GrowsToTheRoundedSizeOfTheByteNeeded)
{
    struct Case {
        uint32_t constructedBits;
        int64_t setBit; // -1: none
        int bytes;
    };
    // A count of n bits makes room for bit n itself: 64 needs byte 8, so nine bytes, rounded to
    // 10, whereas setting bit 63 fits in 8. The rounding step is not constant: 13 needed bytes
    // become 14, but 26 become 28. Bit 8 in the last case lies inside the array and must not
    // change its size.
    const Case cases[] = {
        {0, -1, 0},  {1, -1, 4},   {64, -1, 10}, {100, -1, 14}, {0, 100, 14},
        {0, 31, 4},  {0, 32, 6},   {0, 0, 4},    {0, 63, 8},    {0, 64, 10},
        {0, 39, 6},  {200, 8, 28},
    };
    for (const Case& c : cases) {
        ZevBitArray bits(c.constructedBits);
        if (c.setBit >= 0) {
            ASSERT_TRUE(bits.SetBit(static_cast<uint32_t>(c.setBit)));
        }
        EXPECT_EQ(bits.GetSizeInBytes(), c.bytes) << c.constructedBits << " bits, set " << c.setBit;
    }
}

TEST(ZevBitArrayTest, SetBitBeyondTheEndGrowsAndFindsIt)
{
    ZevBitArray bits(0);
    EXPECT_EQ(bits.GetSizeInBytes(), 0);
    EXPECT_FALSE(bits.GetBit(0));
    EXPECT_EQ(bits.GetFirstSetBit(), -1);
    EXPECT_EQ(bits.GetLastSetBit(), -1);
    ASSERT_TRUE(bits.SetBit(100));
    EXPECT_EQ(bits.GetSizeInBytes(), 14);
    EXPECT_TRUE(bits.GetBit(100));
    EXPECT_FALSE(bits.GetBit(99));
    EXPECT_EQ(bits.GetLastSetBit(), 100);
    EXPECT_EQ(bits.GetNextSetBit(100), -1);

    ASSERT_TRUE(bits.UnsetBit(300)); // grows with zero bytes
    EXPECT_EQ(bits.GetSizeInBytes(), 40);
    EXPECT_FALSE(bits.GetBit(300));
    EXPECT_EQ(bits.GetLastSetBit(), 100);
    bits.Clear();
    EXPECT_EQ(bits.GetSizeInBytes(), 0);
    EXPECT_FALSE(bits.GetBit(100));
}

TEST(ZevBitArrayTest, SearchesWalkUpAndDown)
{
    ZevBitArray bits(64);
    for (uint32_t bit : {3u, 9u, 17u, 40u})
        ASSERT_TRUE(bits.SetBit(bit));
    struct Case {
        const char* search;
        uint32_t from;
        int64_t expected;
    };
    // Both searches leave out the starting bit, so next from 3 gives 9 and prev from 9 gives 3.
    // The extreme starts guard the arithmetic: adding one to 0xFFFFFFFF in 32 bits would wrap to 0
    // and find bit 3.
    const Case cases[] = {
        {"next", 0, 3},          {"next", 3, 9},          {"next", 17, 40},     {"next", 40, -1},
        {"next", 0xFFFFFFFFu, -1}, {"next", 5000, -1},    {"prev", 0, -1},      {"prev", 3, -1},
        {"prev", 4, 3},          {"prev", 9, 3},          {"prev", 40, 17},     {"prev", 41, 40},
        {"prev", 1000, 40},      {"prev", 0xFFFFFFFFu, 40},
    };
    for (const Case& c : cases) {
        const int64_t found = c.search[0] == 'n' ? bits.GetNextSetBit(c.from) : bits.GetPrevSetBit(c.from);
        EXPECT_EQ(found, c.expected) << c.search << " " << c.from;
    }
    EXPECT_EQ(bits.GetFirstSetBit(), 3);
    EXPECT_EQ(bits.GetLastSetBit(), 40);

    bits.SetAll(true);
    EXPECT_EQ(bits.GetFirstSetBit(), 0);
    // SetAll fills the rounded size, not just the 64 bits asked for: 10 bytes make bit 79 the last
    // one.
    EXPECT_EQ(bits.GetLastSetBit(), int64_t{bits.GetSizeInBytes()} * 8 - 1);
    bits.SetAll(false);
    EXPECT_EQ(bits.GetFirstSetBit(), -1);
    EXPECT_EQ(bits.GetPrevSetBit(1000), -1);
}

TEST(ZevBitArrayTest, FailedGrowthKeepsTheBitsAlreadyHeld)
{
    ZevBitArray bits(0);
    ASSERT_TRUE(bits.SetBit(5));
    ASSERT_TRUE(bits.SetBit(30));
    {
        FailingHooks hooks(0);
        EXPECT_FALSE(bits.SetBit(5000));
        EXPECT_FALSE(bits.UnsetBit(6000));
        EXPECT_GT(hooks.Refused(), 0);
        EXPECT_TRUE(bits.SetBit(7)); // inside the array: no growth needed
    }
    EXPECT_EQ(bits.GetSizeInBytes(), 4);
    EXPECT_TRUE(bits.GetBit(5));
    EXPECT_TRUE(bits.GetBit(7));
    EXPECT_TRUE(bits.GetBit(30));
    EXPECT_FALSE(bits.GetBit(5000));
    EXPECT_EQ(bits.GetLastSetBit(), 30);

    ASSERT_TRUE(bits.SetBit(5000)); // memory is back
    EXPECT_TRUE(bits.GetBit(30));
    // Finding 30 here also shows that the bytes added in between were zeroed.
    EXPECT_EQ(bits.GetPrevSetBit(5000), 30);
}

}  // namespace
