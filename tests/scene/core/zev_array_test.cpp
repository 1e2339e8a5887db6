/*
 * Checks a growable array: how its capacity evolves, where elements land on insertion and removal,
 * and what happens when memory runs out. Capacities are compared as exact numbers, so a change of
 * growth policy shows up here. Items copies the contents into a vector for whole-array comparison.
 * CountingHooks and FailingHooks take the place of the allocator for as long as they live, which
 * is why inner scopes bound the arrays or the hooks.
 */
#include "scene/core/zev_array.h"

#include "counting_hooks.h"
#include "failing_hooks.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

std::vector<int> Items(const ZevArray<int>& array) { return std::vector<int>(array.begin(), array.end()); }

TEST(ZevArrayTest, CapacityDoublesOrGrowsByOne)
{
    struct Case {
        bool compact;
        std::vector<int> capacities;
    };
    // One capacity for each of nine inserts. Normal growth starts at 1 and doubles when full, so
    // the fifth insert goes from 4 to 8 and the ninth to 16; compact growth adds a single slot
    // each time.
    const Case cases[] = {
        {false, {1, 2, 4, 4, 8, 8, 8, 8, 16}},
        {true, {1, 2, 3, 4, 5, 6, 7, 8, 9}},
    };
    for (const Case& c : cases) {
        ZevArray<int> array;
        EXPECT_EQ(array.GetCapacity(), 0);
        EXPECT_EQ(array.GetArray(), nullptr);
        for (size_t i = 0; i < c.capacities.size(); ++i) {
            const int value = static_cast<int>(i) * 10;
            EXPECT_EQ(array.InsertAt(array.GetCount(), &value, c.compact), static_cast<int>(i));
            EXPECT_EQ(array.GetCapacity(), c.capacities[i]) << "after insert " << i;
        }
        EXPECT_EQ(Items(array), (std::vector<int>{0, 10, 20, 30, 40, 50, 60, 70, 80}));
    }
}

TEST(ZevArrayTest, InsertPositions)
{
    ZevArray<int> array;
    for (int v : {1, 2, 3})
        array.Add(v);
    const int value = 9;
    // An index past the end is brought back to the count, here 3, so the value is appended; a
    // negative index is refused with -1 and changes nothing.
    EXPECT_EQ(array.InsertAt(100, &value), 3);
    EXPECT_EQ(array.InsertAt(-1, &value), -1);
    EXPECT_EQ(array.InsertAt(0, &value), 0);
    EXPECT_EQ(array.InsertAt(2, &value), 2);
    EXPECT_EQ(Items(array), (std::vector<int>{9, 1, 9, 2, 3, 9}));
}

TEST(ZevArrayTest, InsertingItsOwnElementStoresTheValueBeforeTheMove)
{
    // Once with spare capacity, once when the storage must grow and move.
    for (int count : {3, 4}) {
        ZevArray<int> array;
        // With 3 elements the first insert fits the reserved 4 slots and the second must grow;
        // with 4 elements the first one already has to grow.
        array.Reserve(4);
        for (int i = 0; i < count; ++i)
            array.Add(100 + i);
        EXPECT_EQ(array.InsertAt(0, &array[0]), 0);
        EXPECT_EQ(array[0], 100);
        EXPECT_EQ(array[1], 100);
        // The array starts 100, 100, 101, so the argument points at 101. Shifting the tail moves
        // 100 into that slot, and growth may free it, so the value has to be read before either
        // happens.
        EXPECT_EQ(array.InsertAt(1, &array[2]), 1);
        EXPECT_EQ(array[1], 101);
        EXPECT_EQ(array.GetCount(), count + 2);
    }
}

TEST(ZevArrayTest, RemovalKeepsOrderOrFillsFromTheEnd)
{
    ZevArray<int> array;
    for (int v : {1, 2, 3, 4, 5})
        array.Add(v);
    EXPECT_TRUE(array.RemoveAt(1));
    EXPECT_EQ(Items(array), (std::vector<int>{1, 3, 4, 5}));
    // The last element fills the gap: 1, 3, 4, 5 becomes 5, 3, 4. This avoids shifting the tail
    // but gives up the order.
    EXPECT_TRUE(array.RemoveAtSwapLast(0));
    EXPECT_EQ(Items(array), (std::vector<int>{5, 3, 4}));
    // Index 2 is the last element itself, so nothing needs to move and the array just gets
    // shorter.
    EXPECT_TRUE(array.RemoveAtSwapLast(2));
    EXPECT_EQ(Items(array), (std::vector<int>{5, 3}));
    EXPECT_FALSE(array.RemoveAt(2));
    EXPECT_FALSE(array.RemoveAtSwapLast(-1));
    EXPECT_EQ(array.Find(3), 1);
    EXPECT_EQ(array.Find(4), -1);
    EXPECT_EQ(array.GetAt(2), nullptr);
    ASSERT_NE(array.GetAt(1), nullptr);
    EXPECT_EQ(*array.GetAt(1), 3);
}

TEST(ZevArrayTest, ResizeSetsSizeAndCapacityAndZeroesNewSlots)
{
    ZevArray<int*> array;
    int x = 0;
    array.Add(&x);
    // Resize makes the capacity equal to the count, both when growing and when shrinking, whereas
    // SetCount keeps spare room. Resize(0) gives up the storage altogether.
    EXPECT_TRUE(array.Resize(5));
    EXPECT_EQ(array.GetCount(), 5);
    EXPECT_EQ(array.GetCapacity(), 5);
    EXPECT_EQ(array[0], &x);
    for (int i = 1; i < 5; ++i)
        EXPECT_EQ(array[i], nullptr);
    EXPECT_TRUE(array.Resize(2));
    EXPECT_EQ(array.GetCapacity(), 2);
    EXPECT_TRUE(array.Resize(0));
    EXPECT_EQ(array.GetArray(), nullptr);
    EXPECT_FALSE(array.Resize(-1));
}

TEST(ZevArrayTest, SetCountKeepsStorageAndGrowsAtLeastByDoubling)
{
    struct Case {
        int count;
        int capacity;
    };
    // From 3 elements in a capacity of 4.
    const Case cases[] = {{0, 4}, {2, 4}, {4, 4}, {5, 8}, {9, 9}, {20, 20}};
    for (const Case& c : cases) {
        ZevArray<int> array;
        for (int v : {7, 8, 9})
            array.Add(v);
        ASSERT_EQ(array.GetCapacity(), 4);
        const int* storage = array.GetArray();
        EXPECT_TRUE(array.SetCount(c.count));
        EXPECT_EQ(array.GetCount(), c.count);
        EXPECT_EQ(array.GetCapacity(), c.capacity) << "count " << c.count;
        if (c.capacity == 4) {
            EXPECT_EQ(array.GetArray(), storage);
        }
        for (int i = 0; i < c.count; ++i)
            EXPECT_EQ(array[i], i < 3 ? 7 + i : 0) << "count " << c.count << " index " << i;
    }
    ZevArray<int> array;
    EXPECT_FALSE(array.SetCount(-1));
    EXPECT_TRUE(array.SetCount(0));
    EXPECT_EQ(array.GetArray(), nullptr);
}

TEST(ZevArrayTest, SetCountForOverwriteGrowsLikeSetCountAndKeepsTheElements)
{
    ZevArray<int> array;
    for (int v : {7, 8, 9})
        array.Add(v);
    // Slots 3 and 4 are not zeroed for the caller, who has to write them before reading; hence
    // just the first three are checked here.
    EXPECT_TRUE(array.SetCountForOverwrite(5));
    EXPECT_EQ(array.GetCount(), 5);
    EXPECT_EQ(array.GetCapacity(), 8);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(array[i], 7 + i);
    array[3] = 10;
    array[4] = 11;
    // Shrunk and grown again by SetCount, the old values do not come back.
    EXPECT_TRUE(array.SetCountForOverwrite(1));
    EXPECT_EQ(array.GetCapacity(), 8);
    // The capacity of 8 already suffices, so no new block is involved: SetCount itself has to
    // clear slots 1 to 4, which still held 8, 9, 10 and 11.
    EXPECT_TRUE(array.SetCount(5));
    for (int i = 1; i < 5; ++i)
        EXPECT_EQ(array[i], 0) << i;
    EXPECT_FALSE(array.SetCountForOverwrite(-1));
    EXPECT_EQ(array.GetCount(), 5);
}

TEST(ZevArrayTest, StorageComesFromTheHooksAndIsGivenBack)
{
    CountingHooks hooks;
    {
        ZevArray<double> array;
        array.Clear();  // no storage: nothing happens
        EXPECT_EQ(hooks.Allocations(), 0u);
        for (int i = 0; i < 100; ++i)
            array.Add(i * 0.5);
        // One hundred appends double the capacity up to 128, the first power of two that is large
        // enough.
        EXPECT_EQ(hooks.SizeOf(array.GetArray()), 128 * sizeof(double));
        ZevArray<double> copy(array);
        EXPECT_EQ(copy.GetCount(), 100);
        EXPECT_EQ(copy[99], 49.5);
        // The move takes over the block and leaves the source without storage, so the two
        // destructors do not free the same memory.
        ZevArray<double> moved(static_cast<ZevArray<double>&&>(copy));
        EXPECT_EQ(copy.GetArray(), nullptr);
        // Clear releases the block as well as dropping the elements, unlike SetCount(0), which
        // keeps the capacity.
        array.Clear();
        EXPECT_EQ(array.GetCount(), 0);
        EXPECT_EQ(array.GetCapacity(), 0);
        EXPECT_EQ(array.GetArray(), nullptr);
    }
    EXPECT_EQ(hooks.LiveBlocks(), 0u);
    EXPECT_EQ(hooks.ForeignFrees(), 0u);
}

TEST(ZevArrayTest, GrowthRefusedByTheHooksAnswersMinusOneAndKeepsTheElements)
{
    ZevArray<int> array;
    for (int i = 0; i < 4; ++i)
        ASSERT_GE(array.Add(i), 0);
    // The array must be full here; with a spare slot the inserts below would succeed without
    // asking for memory.
    ASSERT_EQ(array.GetCapacity(), 4);
    {
        FailingHooks hooks(0);
        const int value = 9;
        EXPECT_EQ(array.InsertAt(0, &value), -1);
        EXPECT_EQ(array.Add(value, true), -1);
        EXPECT_FALSE(array.Reserve(100));
        EXPECT_FALSE(array.Resize(10));
        EXPECT_FALSE(array.SetCount(5));
        EXPECT_GT(hooks.Refused(), 0);
        ZevArray<int> empty;
        EXPECT_EQ(empty.Add(1), -1);
        EXPECT_EQ(empty.GetArray(), nullptr);
    }
    EXPECT_EQ(Items(array), (std::vector<int>{0, 1, 2, 3}));
    EXPECT_EQ(array.GetCapacity(), 4);
    // The failed attempts left the array usable: this append grows it and returns the new index,
    // 4.
    EXPECT_EQ(array.Add(4), 4); // memory is back
}

}  // namespace
