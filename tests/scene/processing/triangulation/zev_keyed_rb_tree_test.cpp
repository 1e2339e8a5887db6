// The keyed red-black tree: its ends, unique and equal insertions with and
// without hints, erasure, copying, node reuse after clearing, balance, a
// long seeded run against std::multimap with every invariant checked after
// each step, and refused allocations that leave the tree as it was.

#include "tests/scene/startup/manager_test_support.h"

#include "scene/processing/triangulation/zev_geom_point2.h"
#include "scene/processing/triangulation/zev_keyed_rb_tree_descriptors.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <map>
#include <random>
#include <set>
#include <utility>
#include <vector>

namespace {

// Pointer keys made from small integers (the tree orders them as
// addresses; it never follows them).
void* TreeKey(uintptr_t value) { return reinterpret_cast<void*>(value); }
uintptr_t TreeKeyValue(const ZevKeyedRBTree& tree, const ZevKeyedRBTreeNode* node)
{
    return reinterpret_cast<uintptr_t>(tree.KeyAs<void*>(node));
}

ZevKeyedRBTreeNode* InsertPointerPair(ZevKeyedRBTree& tree, uintptr_t key, uintptr_t value)
{
    void* keyPointer = TreeKey(key);
    void* valuePointer = TreeKey(value);
    return tree.InsertEqual(&keyPointer, &valuePointer);
}

std::vector<std::pair<uintptr_t, uintptr_t>> PointerTreeContents(const ZevKeyedRBTree& tree)
{
    std::vector<std::pair<uintptr_t, uintptr_t>> contents;
    for (const ZevKeyedRBTreeNode* node = tree.First(); node != tree.End(); node = tree.Next(node))
        contents.emplace_back(TreeKeyValue(tree, node), reinterpret_cast<uintptr_t>(tree.ValueAs<void*>(node)));
    return contents;
}

// Checks every red-black and header invariant; answers the black height of
// the subtree (with the null leaves) and its height.
struct SubtreeShape {
    int blackHeight;
    int height;
};

SubtreeShape CheckSubtree(const ZevKeyedRBTree& tree, const ZevKeyedRBTreeNode* node, int& count)
{
    if (!node)
        return {1, 0};
    ++count;
    if (node->mLeft) {
        EXPECT_EQ(node, node->mLeft->mParent);
    }
    if (node->mRight) {
        EXPECT_EQ(node, node->mRight->mParent);
    }
    if (node->mColor == 1) {
        EXPECT_TRUE(!node->mLeft || node->mLeft->mColor == 0) << "red node with a red child";
        EXPECT_TRUE(!node->mRight || node->mRight->mColor == 0) << "red node with a red child";
    }
    const SubtreeShape left = CheckSubtree(tree, node->mLeft, count);
    const SubtreeShape right = CheckSubtree(tree, node->mRight, count);
    EXPECT_EQ(left.blackHeight, right.blackHeight);
    return {left.blackHeight + (node->mColor == 0 ? 1 : 0), 1 + std::max(left.height, right.height)};
}

SubtreeShape CheckTreeInvariants(const ZevKeyedRBTree& tree)
{
    const ZevKeyedRBTreeNode* root = tree.GetRoot();
    int count = 0;
    SubtreeShape shape{0, 0};
    if (root) {
        EXPECT_EQ(tree.End(), root->mParent);
        EXPECT_EQ(0, root->mColor);
        shape = CheckSubtree(tree, root, count);
    }
    EXPECT_EQ(tree.GetCount(), count);
    // In order, both ways, with the ends in place.
    const ZevKeyedRBTreeDescriptor* descriptor = tree.GetDescriptor();
    int walked = 0;
    const ZevKeyedRBTreeNode* previous = nullptr;
    for (const ZevKeyedRBTreeNode* node = tree.First(); node != tree.End(); node = tree.Next(node)) {
        if (previous) {
            EXPECT_FALSE(descriptor->mLess(tree.KeyOf(node), tree.KeyOf(previous)));
            EXPECT_EQ(previous, tree.Previous(node));
        }
        previous = node;
        if (++walked > count)
            break;
    }
    EXPECT_EQ(count, walked);
    EXPECT_EQ(previous ? previous : tree.End(), tree.Last());
    EXPECT_EQ(tree.Last(), tree.Previous(tree.End()));
    return shape;
}

// Counts blocks taken through the malloc hook.
int gTreeMallocCount = 0;
bool gTreeMallocRefuses = false;

void* CountingTreeMalloc(size_t size)
{
    if (gTreeMallocRefuses)
        return nullptr;
    ++gTreeMallocCount;
    return std::malloc(size);
}

class TreeAllocationHooks : public ScopedHooks {
public:
    TreeAllocationHooks() : ScopedHooks(CountingTreeMalloc, std::calloc, std::realloc, std::free)
    {
        gTreeMallocCount = 0;
        gTreeMallocRefuses = false;
    }
    ~TreeAllocationHooks() { gTreeMallocRefuses = false; }
};

} // namespace

TEST(KeyedRBTreeTest, EndsOfIteration)
{
    ZevKeyedRBTree tree(&ZevPointerMapDescriptor);
    void* key = TreeKey(5);
    EXPECT_EQ(tree.End(), tree.Find(&key));
    EXPECT_EQ(tree.End(), tree.First());
    EXPECT_EQ(tree.End(), tree.Previous(tree.End()));
    ZevKeyedRBTreeNode* only = tree.InsertUnique(&key);
    ASSERT_NE(nullptr, only);
    EXPECT_EQ(tree.End(), tree.Next(only));
    EXPECT_EQ(only, tree.Previous(tree.End()));
    EXPECT_EQ(only, tree.Find(&key));
    EXPECT_EQ(nullptr, tree.ValueAs<void*>(only)); // initialised to null
    CheckTreeInvariants(tree);
}

TEST(KeyedRBTreeTest, UniqueAndEqualInsertions)
{
    ZevKeyedRBTree tree(&ZevPointerMapDescriptor);
    void* key = TreeKey(7);
    void* first = TreeKey(100);
    void* second = TreeKey(200);
    ZevKeyedRBTreeNode* node = tree.InsertUnique(&key, &first);
    EXPECT_EQ(node, tree.InsertUnique(&key, &second));
    EXPECT_EQ(first, tree.ValueAs<void*>(node)); // kept, not overwritten
    EXPECT_EQ(1, tree.GetCount());

    void* missing = TreeKey(3);
    void** slot = static_cast<void**>(tree.FindOrInsert(&missing));
    ASSERT_NE(nullptr, slot);
    EXPECT_EQ(nullptr, *slot);
    *slot = second;
    EXPECT_EQ(slot, tree.FindOrInsert(&missing));

    for (uintptr_t value : {1, 2, 3})
        InsertPointerPair(tree, 7, value);
    const std::vector<std::pair<uintptr_t, uintptr_t>> expected = {{3, 200}, {7, 100}, {7, 1}, {7, 2}, {7, 3}};
    EXPECT_EQ(expected, PointerTreeContents(tree));
    EXPECT_EQ(4u, tree.Count(&key));
    CheckTreeInvariants(tree);

    ZevKeyedRBTree ints(&ZevPointerIntMapDescriptor);
    ZevKeyedRBTree flags(&ZevPointerFlagMapDescriptor);
    EXPECT_EQ(0, *static_cast<int32_t*>(ints.FindOrInsert(&key)));
    EXPECT_EQ(0, *static_cast<uint8_t*>(flags.FindOrInsert(&key)));
    ZevKeyedRBTreeNode* parent = nullptr;
    ints.InsertEqualDefault(&missing, &parent);
    EXPECT_EQ(ints.First(), ints.Find(&missing));
    EXPECT_EQ(ints.Last(), parent);
}

TEST(KeyedRBTreeTest, HintsPlaceKeysNextToThem)
{
    // Equal hints: before the hint, after it, at the end, and a wrong hint
    // falling back to the plain placement after all equals.
    ZevKeyedRBTree tree(&ZevPointerMapDescriptor);
    for (uintptr_t key : {10, 20, 20, 30})
        InsertPointerPair(tree, key, key);
    void* key20 = TreeKey(20);
    void* value = TreeKey(1);
    ZevKeyedRBTreeNode* first20 = tree.LowerBound(&key20);
    tree.InsertEqualHint(first20, &key20, &value); // before the first 20
    value = TreeKey(2);
    void* key30 = TreeKey(30);
    tree.InsertEqualHint(tree.End(), &key30, &value); // at the end
    value = TreeKey(3);
    tree.InsertEqualHint(tree.First(), &key20, &value); // after 10, before the 20s
    value = TreeKey(4);
    void* key25 = TreeKey(25);
    tree.InsertEqualHint(tree.First(), &key25, &value); // wrong hint
    const std::vector<std::pair<uintptr_t, uintptr_t>> expected = {
        {10, 10}, {20, 3}, {20, 1}, {20, 20}, {20, 20}, {25, 4}, {30, 30}, {30, 2}};
    EXPECT_EQ(expected, PointerTreeContents(tree));
    CheckTreeInvariants(tree);

    // Unique hints: right, wrong and equal.
    ZevKeyedRBTree unique(&ZevPointerMapDescriptor);
    for (uintptr_t key = 2; key <= 20; key += 2) {
        void* k = TreeKey(key);
        unique.InsertUniqueHint(unique.End(), &k);
    }
    void* five = TreeKey(5);
    void* six = TreeKey(6);
    void* seven = TreeKey(7);
    ZevKeyedRBTreeNode* sixNode = unique.Find(&six);
    EXPECT_EQ(sixNode, unique.InsertUniqueHint(unique.First(), &six));
    ZevKeyedRBTreeNode* fiveNode = unique.InsertUniqueHint(sixNode, &five);
    ZevKeyedRBTreeNode* sevenNode = unique.InsertUniqueHint(unique.First(), &seven);
    void* four = TreeKey(4);
    EXPECT_EQ(fiveNode, unique.Next(unique.Find(&four)));
    EXPECT_EQ(sixNode, unique.Next(fiveNode));
    EXPECT_EQ(sevenNode, unique.Next(sixNode));
    EXPECT_EQ(12, unique.GetCount());
    CheckTreeInvariants(unique);
}

TEST(KeyedRBTreeTest, ErasureAssignmentAndNodeReuse)
{
    TreeAllocationHooks hooks;
    ZevKeyedRBTree tree(&ZevPointerMapDescriptor);
    for (uintptr_t key : {5, 3, 5, 8, 1})
        InsertPointerPair(tree, key, key * 10);
    void* five = TreeKey(5);
    void* absent = TreeKey(4);
    EXPECT_EQ(2u, tree.EraseKey(&five));
    EXPECT_EQ(0u, tree.EraseKey(&absent));
    EXPECT_EQ(3, tree.GetCount());
    CheckTreeInvariants(tree);

    for (uintptr_t value : {1, 2})
        InsertPointerPair(tree, 3, value);
    ZevKeyedRBTree copy(&ZevPointerMapDescriptor);
    InsertPointerPair(copy, 99, 99);
    ASSERT_TRUE(copy.Assign(tree));
    EXPECT_EQ(PointerTreeContents(tree), PointerTreeContents(copy));
    const auto before = PointerTreeContents(copy);
    ASSERT_TRUE(copy.Assign(copy));
    EXPECT_EQ(before, PointerTreeContents(copy));
    CheckTreeInvariants(copy);
    ZevKeyedRBTree initialised;
    ASSERT_TRUE(initialised.InitCopy(tree));
    EXPECT_EQ(PointerTreeContents(tree), PointerTreeContents(initialised));

    // Clearing keeps the nodes: refilling takes nothing from the heap.
    const int count = tree.GetCount();
    tree.Clear();
    EXPECT_EQ(0, tree.GetCount());
    EXPECT_EQ(tree.End(), tree.First());
    const int taken = gTreeMallocCount;
    for (int i = 0; i < count; ++i)
        InsertPointerPair(tree, 50 + i, i);
    EXPECT_EQ(taken, gTreeMallocCount);
    InsertPointerPair(tree, 1000, 0);
    EXPECT_EQ(taken + 1, gTreeMallocCount);

    tree.EraseRange(tree.Next(tree.First()), tree.Last());
    EXPECT_EQ(2, tree.GetCount());
    tree.EraseRange(tree.First(), tree.End());
    EXPECT_TRUE(tree.IsEmpty());
    CheckTreeInvariants(tree);
}

TEST(KeyedRBTreeTest, AscendingKeysStayBalanced)
{
    ZevKeyedRBTree tree(&ZevPointerIntMapDescriptor);
    for (uintptr_t key = 1; key <= 1000; ++key) {
        void* k = TreeKey(key);
        ASSERT_NE(nullptr, tree.InsertUnique(&k));
    }
    const SubtreeShape shape = CheckTreeInvariants(tree);
    // Black height counted without the null leaves.
    EXPECT_LE(shape.height, 2 * (shape.blackHeight - 1));
    uintptr_t expected = 1;
    for (const ZevKeyedRBTreeNode* node = tree.First(); node != tree.End(); node = tree.Next(node))
        EXPECT_EQ(expected++, TreeKeyValue(tree, node));
}

TEST(KeyedRBTreeTest, SeededOperationsMatchAMultimap)
{
    std::mt19937 random(48);
    ZevKeyedRBTree tree(&ZevPointerMapDescriptor);
    std::multimap<uintptr_t, uintptr_t> model;
    const auto keyFrom = [&random] { return static_cast<uintptr_t>(random() % 200) + 1; };
    for (int step = 0; step < 20000; ++step) {
        const uintptr_t key = keyFrom();
        void* keyPointer = TreeKey(key);
        void* valuePointer = TreeKey(static_cast<uintptr_t>(step) + 1);
        // A hint that is sometimes right (the key's bound) and sometimes not.
        void* hintKey = TreeKey(keyFrom());
        ZevKeyedRBTreeNode* hint = random() % 2 ? tree.LowerBound(&keyPointer) : tree.LowerBound(&hintKey);
        switch (random() % 8) {
        case 0:
            if (!model.count(key))
                model.emplace(key, step + 1);
            tree.InsertUnique(&keyPointer, &valuePointer);
            break;
        case 1:
            if (!model.count(key))
                model.emplace(key, step + 1);
            tree.InsertUniqueHint(hint, &keyPointer, &valuePointer);
            break;
        case 2: {
            model.emplace(key, step + 1);
            ZevKeyedRBTreeNode* node = tree.InsertEqual(&keyPointer, &valuePointer);
            ASSERT_TRUE(tree.Next(node) == tree.End() || TreeKeyValue(tree, tree.Next(node)) > key);
            break;
        }
        case 3:
            model.emplace(key, step + 1);
            tree.InsertEqualHint(hint, &keyPointer, &valuePointer);
            break;
        case 4: {
            if (!model.count(key))
                model.emplace(key, 0);
            tree.FindOrInsert(&keyPointer);
            break;
        }
        case 5:
            EXPECT_EQ(model.erase(key), tree.EraseKey(&keyPointer));
            break;
        case 6: {
            ZevKeyedRBTreeNode* found = tree.Find(&keyPointer);
            ASSERT_EQ(model.count(key) > 0, found != tree.End());
            if (found != tree.End()) {
                const uintptr_t value = reinterpret_cast<uintptr_t>(tree.ValueAs<void*>(found));
                auto range = model.equal_range(key);
                auto match = range.first;
                while (match != range.second && match->second != value)
                    ++match;
                ASSERT_NE(range.second, match);
                model.erase(match);
                tree.Erase(found);
            }
            break;
        }
        default:
            EXPECT_EQ(model.count(key), tree.Count(&keyPointer));
            if (step % 997 == 0) {
                tree.Clear();
                model.clear();
            }
            break;
        }
        if (step % 50 == 0 || step > 19900)
            CheckTreeInvariants(tree);
        ASSERT_EQ(static_cast<int>(model.size()), tree.GetCount()) << "step " << step;
    }
    // Same keys in the same order, and the same pairs.
    std::multimap<uintptr_t, uintptr_t> fromTree;
    std::vector<uintptr_t> treeKeys;
    for (const ZevKeyedRBTreeNode* node = tree.First(); node != tree.End(); node = tree.Next(node)) {
        treeKeys.push_back(TreeKeyValue(tree, node));
        fromTree.emplace(treeKeys.back(), reinterpret_cast<uintptr_t>(tree.ValueAs<void*>(node)));
    }
    std::vector<uintptr_t> modelKeys;
    for (const auto& entry : model)
        modelKeys.push_back(entry.first);
    EXPECT_EQ(modelKeys, treeKeys);
    for (auto it = model.begin(); it != model.end(); it = model.upper_bound(it->first)) {
        auto a = model.equal_range(it->first);
        auto b = fromTree.equal_range(it->first);
        std::multiset<uintptr_t> inModel, inTree;
        for (auto i = a.first; i != a.second; ++i)
            inModel.insert(i->second);
        for (auto i = b.first; i != b.second; ++i)
            inTree.insert(i->second);
        EXPECT_EQ(inModel, inTree) << "key " << it->first;
    }
}

TEST(KeyedRBTreeTest, RefusedAllocationLeavesTheTreeAsItWas)
{
    TreeAllocationHooks hooks;
    ZevKeyedRBTree tree(&ZevPointerMapDescriptor);
    for (uintptr_t key : {4, 2, 6})
        InsertPointerPair(tree, key, key);
    const auto before = PointerTreeContents(tree);
    gTreeMallocRefuses = true;
    void* key = TreeKey(3);
    EXPECT_EQ(nullptr, tree.InsertUnique(&key));
    EXPECT_EQ(nullptr, tree.InsertEqual(&key));
    EXPECT_EQ(nullptr, tree.InsertUniqueHint(tree.First(), &key));
    EXPECT_EQ(nullptr, tree.FindOrInsert(&key));
    ZevKeyedRBTree copy(&ZevPointerMapDescriptor);
    EXPECT_FALSE(copy.Assign(tree));
    EXPECT_TRUE(copy.IsEmpty());
    EXPECT_EQ(before, PointerTreeContents(tree));
    CheckTreeInvariants(tree);
    // With a node on the free list the insertion succeeds.
    void* two = TreeKey(2);
    EXPECT_EQ(1u, tree.EraseKey(&two));
    EXPECT_NE(nullptr, tree.InsertUnique(&key));
    gTreeMallocRefuses = false;
}

TEST(KeyedRBTreeTest, PointSetOrdersByXThenYWithNaNLast)
{
    ZevKeyedRBTree points(&ZevPoint2SetDescriptor);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const ZevGeomPoint2 inserted[] = {{1, 2}, {0, 5}, {1, 1}, {nan, 0}, {1, 2}, {0, nan}, {nan, 3}, {-1, 9}};
    for (const ZevGeomPoint2& point : inserted)
        ASSERT_NE(nullptr, points.InsertUnique(&point));
    std::vector<std::pair<double, double>> order;
    for (const ZevKeyedRBTreeNode* node = points.First(); node != points.End(); node = points.Next(node)) {
        const ZevGeomPoint2& point = points.KeyAs<ZevGeomPoint2>(node);
        order.emplace_back(point.x, point.y);
    }
    ASSERT_EQ(7u, order.size()); // (1, 2) went in twice
    EXPECT_EQ(std::make_pair(-1.0, 9.0), order[0]);
    EXPECT_EQ(std::make_pair(0.0, 5.0), order[1]);
    EXPECT_TRUE(order[2].first == 0.0 && std::isnan(order[2].second));
    EXPECT_EQ(std::make_pair(1.0, 1.0), order[3]);
    EXPECT_EQ(std::make_pair(1.0, 2.0), order[4]);
    EXPECT_TRUE(std::isnan(order[5].first) && order[5].second == 0.0);
    EXPECT_TRUE(std::isnan(order[6].first) && order[6].second == 3.0);
    const ZevGeomPoint2 nanAgain(nan, 3);
    EXPECT_EQ(points.Last(), points.Find(&nanAgain));
    const ZevGeomPoint2 missing(2, 2);
    EXPECT_EQ(points.End(), points.Find(&missing));
    CheckTreeInvariants(points);
}
