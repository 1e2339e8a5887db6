/*
 * Small fixed cases pin down what the name map and the pointer map give back: order, indices, null
 * values, removal, swapping and copying. Most fill a map with integers cast to pointers and read
 * it back by index or by key. Some run under hook objects that act on allocation for as long as
 * they are in scope: FailingHooks makes it fail after a given budget, CountingHooks counts
 * reallocations and live blocks. Those scopes matter, since a map must work again after a failure
 * and must be gone before the live blocks are read.
 */
#include "scene/core/zev_sorted_map.h"

#include "counting_hooks.h"
#include "failing_hooks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace {

void* Value(intptr_t v) { return reinterpret_cast<void*>(v); }

// Copies the text out, so the lists stay usable after the map changes. The order is that of the
// mode in force at the time of the call.
std::vector<std::string> Names(ZevSortedNameMap& map)
{
    std::vector<std::string> names;
    for (int i = 0; i < map.GetCount(); ++i) {
        const char* name = nullptr;
        map.GetAt(i, &name);
        names.push_back(name);
    }
    return names;
}

TEST(ZevSortedNameMapTest, CaseInsensitiveByDefault)
{
    ZevSortedNameMap map(20);
    ASSERT_TRUE(map.Add("Lcl Translation", Value(1)));
    ASSERT_TRUE(map.Add("Lcl Rotation", Value(2)));
    int index = -1;
    EXPECT_EQ(map.Find("lcl translation", &index), Value(1));
    // "Lcl Rotation" was added second but sorts first, which moves this item to index 1.
    EXPECT_EQ(index, 1);
    EXPECT_NE(map.FindItem("LCL ROTATION"), nullptr);

    map.SetCaseSensitive(true);
    EXPECT_EQ(map.Find("lcl translation", &index), nullptr);
    EXPECT_EQ(index, -1);
    EXPECT_EQ(map.Find("Lcl Translation"), Value(1));
}

TEST(ZevSortedNameMapTest, EmptyAndOutOfRangeLookups)
{
    ZevSortedNameMap map(1);
    // Preset to a value that Find would not give, so the -1 below must have been written by the
    // call.
    int index = 7;
    EXPECT_EQ(map.Find("x", &index), nullptr);
    EXPECT_EQ(index, -1);
    ASSERT_TRUE(map.Add("a", Value(1)));
    EXPECT_EQ(map.GetAt(-1), nullptr);
    EXPECT_EQ(map.GetAt(map.GetCount()), nullptr);
    EXPECT_FALSE(map.RemoveAt(1));
}

TEST(ZevSortedNameMapTest, NullValueCannotBeRemovedByName)
{
    ZevSortedNameMap map(4);
    ASSERT_TRUE(map.Add("empty", nullptr));
    ASSERT_TRUE(map.Add("full", Value(9)));
    // The name is there, but an item with a null value is refused, and the count stays at 2.
    EXPECT_FALSE(map.Remove("empty"));
    EXPECT_EQ(map.GetCount(), 2);
    EXPECT_TRUE(map.Remove("FULL"));
    EXPECT_EQ(Names(map), (std::vector<std::string>{"empty"}));
    map.GetValueRef(0) = Value(5);
    EXPECT_EQ(map.Find("empty"), Value(5));
}

// Random names in random order come out sorted the way each mode compares.
TEST(ZevSortedNameMapTest, KeepsItemsSortedInBothModes)
{
    std::mt19937 random(7);
    // The underscore (95) lies between the upper-case and the lower-case letters. It sorts after B
    // and D when case counts and before them when they are folded to 98 and 100.
    const char letters[] = "aBcD_z";
    std::vector<std::string> names;
    for (int i = 0; i < 300; ++i) {
        std::string name;
        for (int n = 1 + static_cast<int>(random() % 5); n > 0; --n)
            name += letters[random() % 6];
        names.push_back(name);
    }
    ZevSortedNameMap map(3);
    for (const std::string& name : names)
        ASSERT_TRUE(map.Add(name.c_str(), Value(1)));
    ASSERT_EQ(map.GetCount(), 300);

    auto folded = [](std::string text) {
        for (char& c : text)
            c = static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
        return text;
    };
    std::vector<std::string> insensitive = Names(map);
    // Names that differ only in case may come in either order here, so the test checks for
    // sortedness and not for one exact list.
    EXPECT_TRUE(std::is_sorted(insensitive.begin(), insensitive.end(),
                               [&](const std::string& a, const std::string& b) { return folded(a) < folded(b); }));

    map.SetCaseSensitive(true);
    std::vector<std::string> sensitive = Names(map);
    std::vector<std::string> expected = names;
    std::sort(expected.begin(), expected.end());
    // With case counted, equal names are identical, so there is only one sorted list and it can be
    // compared whole.
    EXPECT_EQ(sensitive, expected);
    for (const std::string& name : names)
        EXPECT_NE(map.Find(name.c_str()), nullptr) << name;
}

TEST(ZevSortedNameMapTest, AddThatCannotGrowLeavesTheMapAsItWas)
{
    ZevSortedNameMap map(2);
    ASSERT_TRUE(map.Add("b", Value(1)));
    ASSERT_TRUE(map.Add("a", Value(2)));
    // Budget 0 fails the first allocation and budget 1 the second, so a half-finished addition
    // must leave no trace either.
    for (long budget = 0; budget < 2; ++budget) {
        FailingHooks hooks(budget); // the block must grow and the name be copied
        EXPECT_FALSE(map.Add("c", Value(3)));
    }
    EXPECT_EQ(Names(map), (std::vector<std::string>{"a", "b"}));
    ASSERT_TRUE(map.Add("c", Value(3)));
    EXPECT_EQ(map.Find("c"), Value(3));
}

TEST(ZevSortedPointerMapTest, KeysOrderAsUnsignedNumbers)
{
    ZevSortedPointerMap map(2);
    // Read as a signed number this would be -16 and sort before 0x10; as unsigned it is the
    // greatest of the three keys.
    const uint64_t high = 0xFFFFFFFFFFFFFFF0ull;
    ASSERT_TRUE(map.Add(high, Value(1)));
    ASSERT_TRUE(map.Add(uint64_t{0x10}, Value(2)));
    ASSERT_TRUE(map.Add(uint64_t{0x8000000000000000ull}, Value(3)));
    uint64_t key = 0;
    EXPECT_EQ(map.GetAt(0, &key), Value(2));
    EXPECT_EQ(key, 0x10u);
    EXPECT_EQ(map.GetAt(2, &key), Value(1));
    EXPECT_EQ(key, high);
    int index = -1;
    EXPECT_EQ(map.Find(high, &index), Value(1));
    EXPECT_EQ(index, 2);
    EXPECT_EQ(map.Find(uint64_t{5}, &index), nullptr);
    EXPECT_EQ(index, -1);
}

TEST(ZevSortedPointerMapTest, RemoveValueTakesEveryItemWithTheValue)
{
    ZevSortedPointerMap map(1);
    // Keys 20, 30 and 50 get the value 7: two neighbours and the last item, the places where a
    // loop that erases as it goes can skip one or run past the end.
    for (uint64_t key : {10u, 20u, 30u, 40u, 50u})
        ASSERT_TRUE(map.Add(key, Value(key == 20 || key == 30 || key == 50 ? 7 : 1)));
    EXPECT_TRUE(map.RemoveValue(Value(7)));
    ASSERT_EQ(map.GetCount(), 2);
    uint64_t key = 0;
    map.GetAt(0, &key);
    EXPECT_EQ(key, 10u);
    map.GetAt(1, &key);
    EXPECT_EQ(key, 40u);
    EXPECT_FALSE(map.RemoveValue(Value(7)));

    EXPECT_TRUE(map.SetValue(40, Value(4)));
    // A missing key is not added, as the count of 0 at the end confirms.
    EXPECT_FALSE(map.SetValue(41, Value(4)));
    EXPECT_EQ(map.Find(uint64_t{40}), Value(4));
    EXPECT_TRUE(map.Remove(uint64_t{40}));
    EXPECT_FALSE(map.Remove(uint64_t{40}));
    EXPECT_FALSE(map.RemoveAt(1));
    EXPECT_TRUE(map.RemoveAt(0));
    EXPECT_EQ(map.GetCount(), 0);
}

TEST(ZevSortedPointerMapTest, SwapKeysAndValuesResorts)
{
    ZevSortedPointerMap map(4);
    ASSERT_TRUE(map.Add(uint64_t{1}, Value(300)));
    ASSERT_TRUE(map.Add(uint64_t{2}, Value(100)));
    ASSERT_TRUE(map.Add(uint64_t{3}, Value(200)));
    map.SwapKeysAndValues();
    // The pairs (1, 300), (2, 100) and (3, 200) turn into (100, 2), (200, 3) and (300, 1) once
    // sorted by the new keys.
    const uint64_t keys[] = {100, 200, 300};
    const intptr_t values[] = {2, 3, 1};
    for (int i = 0; i < 3; ++i) {
        uint64_t key = 0;
        EXPECT_EQ(map.GetAt(i, &key), Value(values[i]));
        EXPECT_EQ(key, keys[i]);
    }
    EXPECT_EQ(map.Find(uint64_t{200}), Value(3));
}

TEST(ZevSortedPointerMapTest, CopiesAreIndependentAndAFailedCopyIsEmpty)
{
    ZevSortedPointerMap map(3);
    // Only the addresses serve as keys; the integers themselves are never read.
    int objects[4];
    for (int& object : objects)
        ASSERT_TRUE(map.Add(&object, Value(1)));
    ZevSortedPointerMap copy(map);
    ASSERT_EQ(copy.GetCount(), 4);
    ASSERT_TRUE(copy.RemoveAt(0));
    EXPECT_EQ(map.GetCount(), 4);
    // Assigning a map to itself must keep its three items.
    copy = copy;
    EXPECT_EQ(copy.GetCount(), 3);

    ZevSortedPointerMap target(3);
    ASSERT_TRUE(target.Add(uint64_t{1}, Value(1)));
    {
        FailingHooks hooks(0);
        // A failed assignment does not bring back the old content: target loses its own item and
        // ends up empty.
        target = map;
        ZevSortedPointerMap failedCopy(map);
        EXPECT_EQ(failedCopy.GetCount(), 0);
    }
    EXPECT_EQ(target.GetCount(), 0);
    EXPECT_EQ(target.Find(ZevSortedPointerMap::KeyOf(&objects[2])), nullptr);
    ASSERT_TRUE(target.Add(uint64_t{1}, Value(1))); // still usable
}

}  // namespace

TEST(ZevSortedMapGrowthTest, ItemsAddedOneAtATimeReallocateLogarithmically)
{
    // Readers add a name per group or layer: a fixed growth step would copy
    // the items once per step, quadratic in their number.
    constexpr int kItems = 20000;
    CountingHooks hooks;
    {
        ZevSortedNameMap added;
        ZevSortedNameMap appended;
        ZevSortedPointerMap pointers;
        // Taken after the maps are built, so only growth is counted. Ten doublings of 20 give
        // 20,480, and the limit of 12 per map leaves two to spare.
        const size_t before = hooks.Reallocations();
        for (int i = 0; i < kItems; ++i) {
            // Numbers run downwards, so each pointer key goes in at the front. The appended names
            // are out of order from the second one on and are put right by the time Find returns.
            const std::string name = "g" + std::to_string(kItems - i);
            ASSERT_TRUE(added.Add(name.c_str(), Value(i + 1)));
            ASSERT_TRUE(appended.Append(name.c_str(), Value(i + 1)));
            ASSERT_TRUE(pointers.Add(static_cast<uint64_t>(kItems - i), Value(i + 1)));
        }
        // From 20 items, doubling reaches 20,000 in 10 steps per map.
        EXPECT_LE(hooks.Reallocations() - before, 3u * 12u);
        EXPECT_EQ(added.GetCount(), kItems);
        // "g1" is added last, at i = 19999, and so carries the value 20000; "g20000" is first and
        // carries 1.
        EXPECT_EQ(added.Find("g1"), Value(kItems));
        EXPECT_EQ(appended.Find("g20000"), Value(1));
        EXPECT_EQ(pointers.Find(1), Value(kItems));
    }
    // Read only after the inner scope has destroyed the three maps.
    EXPECT_EQ(hooks.LiveBlocks(), 0u);
}
