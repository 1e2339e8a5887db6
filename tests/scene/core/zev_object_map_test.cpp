/*
 * Checks a map keyed by object address, both through its public calls and by walking its nodes as
 * a red-black tree. ObjectAt turns bytes of one buffer into keys, so index order is address order
 * and no real object is needed. Depth and BlackHeight recurse from the root to measure balance
 * after inserts and removals.
 */
#include "scene/core/zev_object_map.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

// The map only compares addresses; these stand in for objects.
ZevObject* ObjectAt(std::vector<char>& storage, size_t i) { return reinterpret_cast<ZevObject*>(&storage[i]); }

// Counts nodes on the longest path down, so an empty tree gives 0 and a lone root gives 1.
template <typename Node>
int Depth(const Node* node)
{
    if (!node)
        return 0;
    const int left = Depth(node->left);
    const int right = Depth(node->right);
    return 1 + (left > right ? left : right);
}

// Black nodes on every path from the node down; -1 when paths differ or a
// red node has a red child.
template <typename Node>
int BlackHeight(const Node* node)
{
    // A missing child counts as one black node, so a lone black root gives 2 and a lone red node
    // gives 1.
    if (!node)
        return 1;
    if (node->IsRed() && ((node->left && node->left->IsRed()) || (node->right && node->right->IsRed())))
        return -1;
    const int left = BlackHeight(node->left);
    const int right = BlackHeight(node->right);
    // Testing the left side for -1 is enough: if just the right side failed, the two heights
    // differ, and if both failed, the left is negative.
    if (left < 0 || left != right)
        return -1;
    return left + (node->IsBlack() ? 1 : 0);
}

TEST(ZevObjectMapTest, SameObjectTwiceKeepsOneNodeAndTheFirstValue)
{
    std::vector<char> storage(2);
    ZevObjectValueMap map;
    auto first = map.Insert(ObjectAt(storage, 0), 11);
    auto second = map.Insert(ObjectAt(storage, 0), 22);
    EXPECT_TRUE(first.inserted);
    EXPECT_FALSE(second.inserted);
    // A repeated key returns the node already there, and its value stays 11 instead of becoming
    // 22.
    EXPECT_EQ(second.node, first.node);
    EXPECT_EQ(map.GetCount(), 1);
    EXPECT_EQ(map.Find(ObjectAt(storage, 0))->value, 11u);
    EXPECT_EQ(map.Find(ObjectAt(storage, 1)), nullptr);
}

TEST(ZevObjectMapTest, ClearingTwiceIsHarmless)
{
    std::vector<char> storage(3);
    ZevObjectValueMap map;
    map.Clear();
    EXPECT_EQ(map.GetRoot(), nullptr);
    EXPECT_EQ(map.GetCount(), 0);
    for (size_t i = 0; i < storage.size(); ++i)
        map.Insert(ObjectAt(storage, i), i);
    map.Clear();
    map.Clear();
    EXPECT_EQ(map.GetRoot(), nullptr);
    EXPECT_EQ(map.GetCount(), 0);
}

TEST(ZevObjectMapTest, ObjectsInAddressOrderStayBalanced)
{
    constexpr size_t kObjects = 1000;
    std::vector<char> storage(kObjects);
    ZevObjectValueMap map;
    // Ascending keys are the worst case for a tree that does not rebalance: it would become a
    // chain 1000 nodes deep.
    for (size_t i = 0; i < kObjects; ++i)
        ASSERT_TRUE(map.Insert(ObjectAt(storage, i), i).inserted);
    ASSERT_EQ(map.GetCount(), static_cast<int>(kObjects));
    EXPECT_TRUE(map.GetRoot()->IsBlack());
    EXPECT_GT(BlackHeight(map.GetRoot()), 0);
    // A red-black tree of n nodes is at most 2 * log2(n + 1) deep. For 1000 nodes that is about
    // 19.9, so a depth of 19 passes and 20 fails.
    EXPECT_LE(Depth(map.GetRoot()), 2 * std::log2(kObjects + 1.0));

    size_t expected = 0;
    for (auto& node : map) {
        EXPECT_EQ(node.key, ObjectAt(storage, expected));
        EXPECT_EQ(node.value, expected);
        ++expected;
    }
    EXPECT_EQ(expected, kObjects);

    // Removing every other object keeps the tree valid.
    for (size_t i = 0; i < kObjects; i += 2)
        ASSERT_TRUE(map.RemoveKey(ObjectAt(storage, i)));
    EXPECT_EQ(map.GetCount(), static_cast<int>(kObjects / 2));
    EXPECT_GT(BlackHeight(map.GetRoot()), 0);
}

// The clone-set layout: a wider value per object.
TEST(ZevObjectMapTest, WideValuesAreStoredWhole)
{
    struct CloneRecord {
        int cloneType;
        int sourcePolicy;
        int externalDestinationPolicy;
        ZevObject* clone;
    };
    std::vector<char> storage(2);
    ZevObjectMap<CloneRecord> map;
    // The key is object 1 and the clone is object 0, so mixing up the two pointers would show.
    map.Insert(ObjectAt(storage, 1), CloneRecord{1, 2, 3, ObjectAt(storage, 0)});
    const auto* node = map.Find(ObjectAt(storage, 1));
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->value.externalDestinationPolicy, 3);
    EXPECT_EQ(node->value.clone, ObjectAt(storage, 0));
}

}  // namespace
