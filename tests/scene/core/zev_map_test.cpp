/*
 * Drives the red-black tree map with random and hand-picked operations and compares the outcome
 * with std::map or with expected lists. A recursive walk checks parent links, key order, colours
 * and black heights, and its node count is held against the tree's own count. Where a
 * CountingHooks object is used, it is created before the tree it watches, and the totals are read
 * only after the tree has been destroyed or cleared, so a leaked node shows up as a live block.
 * The last test swaps in its own key order and node allocator to show that the tree uses both.
 */
#include "scene/core/zev_map.h"

#include "counting_hooks.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace {

using IntTree = ZevRedBlackTree<int, int>;
using Pairs = std::vector<std::pair<int, int>>;

// Checks links, key order and the red-black rules of a subtree; gives its
// black height, or -1 after reporting a failure.
template <typename Tree>
int CheckSubtree(const typename Tree::Node* node, const typename Tree::Node* parent, int* count)
{
    // An empty child counts as one black level, so a lone black root has black height 2.
    if (!node)
        return 1;
    // Counting comes before the checks, so a node that fails one is still included in the total.
    ++*count;
    if (node->parent != parent) {
        ADD_FAILURE() << "parent link broken at key " << node->key;
        return -1;
    }
    if (node->IsRed()) {
        for (const auto* child : {node->left, node->right}) {
            if (child && child->IsRed()) {
                ADD_FAILURE() << "red node " << node->key << " has a red child";
                return -1;
            }
        }
    }
    // Only the direct children are compared here; order across the whole tree is covered by the
    // in-order comparison with std::map.
    if (node->left && !(node->left->key < node->key)) {
        ADD_FAILURE() << "left key not smaller at " << node->key;
        return -1;
    }
    if (node->right && !(node->key < node->right->key)) {
        ADD_FAILURE() << "right key not larger at " << node->key;
        return -1;
    }
    // Both sides are walked before either result is looked at, so one run reports failures from
    // both.
    const int left = CheckSubtree<Tree>(node->left, node, count);
    const int right = CheckSubtree<Tree>(node->right, node, count);
    if (left < 0 || right < 0)
        return -1;
    if (left != right) {
        ADD_FAILURE() << "black heights differ below " << node->key << ": " << left << " vs " << right;
        return -1;
    }
    // A red node passes on its children's height unchanged. A black root with two red leaves gets
    // 1 from each side and returns 2.
    return left + (node->IsBlack() ? 1 : 0);
}

template <typename Tree>
void ExpectValidRedBlackTree(const Tree& tree)
{
    const auto* root = tree.GetRoot();
    if (root) {
        EXPECT_TRUE(root->IsBlack()) << "root must be black";
    }
    int count = 0;
    // Passing nullptr as the parent also checks that the root has no parent link.
    EXPECT_GE(CheckSubtree<Tree>(root, nullptr, &count), 0);
    EXPECT_EQ(count, tree.GetCount());
}

Pairs InOrder(const IntTree& tree)
{
    Pairs items;
    for (const auto& node : tree)
        items.emplace_back(node.key, node.value);
    return items;
}

TEST(ZevRedBlackTreeTest, SeededRandomInsertsAndRemovalsMatchStdMap)
{
    CountingHooks hooks;
    size_t inserted = 0;
    {
        IntTree tree;
        std::map<int, int> reference;
        // The fixed seed gives the same sequence on each run with the same standard library, so a
        // reported step can be reproduced.
        std::mt19937 random(20240611);
        // With 2000 keys and 10000 steps, keys repeat often, so duplicate inserts and removals of
        // present keys both occur.
        std::uniform_int_distribution<int> keys(0, 1999);
        std::uniform_int_distribution<int> action(0, 9);
        for (int step = 0; step < 10000; ++step) {
            const int key = keys(random);
            const int kind = action(random);
            // Of the ten action values, 0 to 5 insert, 6 and 7 remove by key, and 8 and 9 find a
            // node and erase it through its pointer.
            if (kind < 6) {
                const int value = step;
                const auto result = tree.Insert(key, value);
                // emplace leaves an existing entry alone, which is the same rule the tree must
                // follow for a duplicate key.
                const bool expected = reference.emplace(key, value).second;
                ASSERT_EQ(result.inserted, expected) << "step " << step;
                ASSERT_NE(result.node, nullptr);
                EXPECT_EQ(result.node->key, key);
                EXPECT_EQ(result.node->value, reference[key]);  // the first value stays
                // Only new keys are counted, because a duplicate insert must not allocate a node;
                // the total is compared with the allocations at the end.
                inserted += expected ? 1 : 0;
            } else if (kind < 8) {
                EXPECT_EQ(tree.RemoveKey(key), reference.erase(key) == 1) << "step " << step;
            } else {
                auto* node = tree.Find(key);
                ASSERT_EQ(node != nullptr, reference.count(key) == 1) << "step " << step;
                if (node) {
                    tree.Erase(node);
                    reference.erase(key);
                }
            }
            if (step % 250 == 0)
                ExpectValidRedBlackTree(tree);
            // EXPECT failures and those reported by the checker do not leave the test, so it stops
            // here before one broken link floods the log.
            if (testing::Test::HasFailure())
                return;
        }
        ExpectValidRedBlackTree(tree);
        EXPECT_EQ(InOrder(tree), Pairs(reference.begin(), reference.end()));

        std::vector<int> backwards;
        for (auto* node = tree.Last(); node; node = IntTree::Prev(node))
            backwards.push_back(node->key);
        std::vector<int> expected;
        for (auto it = reference.rbegin(); it != reference.rend(); ++it)
            expected.push_back(it->first);
        EXPECT_EQ(backwards, expected);

        // Drain completely, checking the rules all the way down to empty.
        while (tree.GetRoot()) {
            // The root is fetched again on each turn because Erase has freed the old one and
            // another node has taken its place.
            tree.Erase(tree.GetRoot());
            ExpectValidRedBlackTree(tree);
            if (testing::Test::HasFailure())
                return;
        }
        EXPECT_EQ(tree.GetCount(), 0);
    }
    // The tree's scope has closed by now, so its destructor has run too. One allocation per new
    // key means that lookups, removals and rebalancing allocate nothing.
    EXPECT_EQ(hooks.Allocations(), inserted);
    EXPECT_EQ(hooks.LiveBlocks(), 0u);
}

TEST(ZevRedBlackTreeTest, AscendingAndDescendingInsertsStayBalanced)
{
    // Sorted input is the worst case for a plain search tree, which would become a chain 1024
    // nodes deep.
    for (bool ascending : {true, false}) {
        IntTree tree;
        for (int i = 0; i < 1024; ++i)
            tree.Insert(ascending ? i : 1023 - i, i);
        ExpectValidRedBlackTree(tree);
        int depth = 0;
        // Climbing from the smallest node to the root counts the nodes on the leftmost path.
        for (auto* node = tree.First(); node; node = node->parent)
            ++depth;
        EXPECT_LE(depth, 20);  // 2 log2(n + 1)
    }
}

TEST(ZevRedBlackTreeTest, ExistingKeyKeepsItsNodeAndValue)
{
    IntTree tree;
    const auto first = tree.Insert(5, 50);
    // The second insert hands back the node already there and drops the value 99.
    const auto again = tree.Insert(5, 99);
    EXPECT_TRUE(first.inserted);
    EXPECT_FALSE(again.inserted);
    EXPECT_EQ(again.node, first.node);
    EXPECT_EQ(again.node->value, 50);
    EXPECT_EQ(tree.GetCount(), 1);
    EXPECT_EQ(tree.Find(6), nullptr);
    EXPECT_FALSE(tree.RemoveKey(6));
}

TEST(ZevRedBlackTreeTest, RemoveUnlinksAndLeavesTheNodeToTheCaller)
{
    CountingHooks hooks;
    IntTree tree;
    // This order puts 4 at the root with 2 and 6 below it, so removing 4 takes the two-children
    // path.
    for (int k : {4, 2, 6, 1, 3, 5, 7})
        tree.Insert(k, k * 10);
    IntTree::Node* node = tree.Find(4);  // two children: its successor takes its place
    tree.Remove(node);
    EXPECT_EQ(tree.GetCount(), 6);
    EXPECT_EQ(node->parent, nullptr);
    EXPECT_EQ(node->left, nullptr);
    EXPECT_EQ(node->right, nullptr);
    EXPECT_EQ(node->value, 40);
    EXPECT_EQ(tree.Find(4), nullptr);
    ExpectValidRedBlackTree(tree);
    EXPECT_EQ(InOrder(tree), (Pairs{{1, 10}, {2, 20}, {3, 30}, {5, 50}, {6, 60}, {7, 70}}));
    // Remove only detaches the node, so the test must run its destructor and then free its memory;
    // otherwise one block would still be live at the end.
    node->~Node();
    ZevFree(node);
    // The tree is still in scope when the blocks are counted, so it has to be cleared by hand
    // first.
    tree.Clear();
    EXPECT_EQ(hooks.LiveBlocks(), 0u);
}

TEST(ZevRedBlackTreeTest, ClearFreesEveryNodeAndAnEmptyTreeStaysEmpty)
{
    CountingHooks hooks;
    IntTree tree;
    tree.Clear();
    EXPECT_EQ(tree.GetCount(), 0);
    EXPECT_EQ(tree.GetRoot(), nullptr);
    EXPECT_EQ(tree.First(), nullptr);
    EXPECT_EQ(hooks.Allocations(), 0u);

    // 101 is prime, so i * 7 % 101 gives 100 different keys in mixed order: 0, 7, up to 98, then
    // 4. That is why exactly 100 frees are expected below.
    for (int i = 0; i < 100; ++i)
        tree.Insert(i * 7 % 101, i);
    tree.Clear();
    EXPECT_EQ(tree.GetCount(), 0);
    EXPECT_EQ(tree.GetRoot(), nullptr);
    EXPECT_EQ(hooks.Frees(), 100u);
    EXPECT_EQ(hooks.LiveBlocks(), 0u);
}

TEST(ZevRedBlackTreeTest, StringMapOwnsCopiesOfItsKeys)
{
    CountingHooks hooks;
    int a = 1, b = 2, c = 3;
    {
        ZevStringMap map;
        {
            ZevString key("beta");
            map.Insert(key, &b);
            key = "overwritten";  // the map kept its own copy
        }
        map.Insert(ZevString("alpha"), &a);
        map.Insert(ZevString("\xC3\xA9t\xC3\xA9"), &c);
        map.Insert(ZevString("Zulu"), &c);
        auto* found = map.Find(ZevString("beta"));
        ASSERT_NE(found, nullptr);
        EXPECT_EQ(found->value, &b);

        std::vector<std::string> order;
        for (const auto& node : map)
            order.emplace_back(node.key.Buffer());
        // Keys sort by unsigned bytes: 'Z' is 0x5A, 'a' is 0x61 and the accented letter starts
        // with 0xC3. Compared as signed chars, that last key would come first.
        EXPECT_EQ(order, (std::vector<std::string>{"Zulu", "alpha", "beta", "\xC3\xA9t\xC3\xA9"}));

        EXPECT_TRUE(map.RemoveKey(ZevString("alpha")));
        EXPECT_FALSE(map.RemoveKey(ZevString("alpha")));
        EXPECT_EQ(map.GetCount(), 3);
    }
    EXPECT_EQ(hooks.LiveBlocks(), 0u);
    EXPECT_EQ(hooks.Allocations(), hooks.Frees());
}

// Key of a name index: parent id first, then the name in byte order.
struct ChildName {
    int parent;
    // The pointer is borrowed, so the text must outlive the index; the test uses string literals.
    const char* name;
};
// Strict ordering for the index. Two keys are the same when neither is less, so names match by
// their text and not by their address.
struct ChildNameLess {
    bool operator()(const ChildName& a, const ChildName& b) const
    {
        if (a.parent != b.parent)
            return a.parent < b.parent;
        return std::strcmp(a.name, b.name) < 0;
    }
};

// Hands out nodes from a fixed arena and frees nothing, like a block pool.
struct ArenaAllocator {
    unsigned char* arena;
    size_t used = 0;
    // A pointer, because the allocator is handed over to the tree and the test still has to read
    // the count after the tree is gone.
    int* frees;
    void* Allocate(size_t bytes)
    {
        void* block = arena + used;
        // Rounds up to a multiple of 16 so the next block stays aligned: 40 bytes become 55 / 16 *
        // 16 = 48.
        used += (bytes + 15) / 16 * 16;
        return block;
    }
    void Free(void*) { ++*frees; }
};

TEST(ZevRedBlackTreeTest, CustomOrderAndNodeAllocator)
{
    // Block offsets are multiples of 16, so the blocks are aligned only if the arena itself is.
    alignas(16) static unsigned char arena[64 * 1024];
    int frees = 0;
    CountingHooks hooks;
    {
        ZevRedBlackTree<ChildName, int, ChildNameLess, ArenaAllocator> index(ArenaAllocator{arena, 0, &frees});
        const ChildName names[] = {{2, "b"}, {1, "z"}, {2, "a"}, {1, "a"}, {0, "root"}};
        for (int i = 0; i < 5; ++i)
            EXPECT_TRUE(index.Insert(names[i], i).inserted);
        EXPECT_FALSE(index.Insert({2, "a"}, 9).inserted);
        std::vector<std::pair<int, std::string>> order;
        for (const auto& node : index)
            order.emplace_back(node.key.parent, node.key.name);
        EXPECT_EQ(order, (std::vector<std::pair<int, std::string>>{{0, "root"}, {1, "a"}, {1, "z"}, {2, "a"}, {2, "b"}}));
        EXPECT_TRUE(index.RemoveKey({1, "z"}));
        EXPECT_EQ(frees, 1);
    }
    // One free came from RemoveKey and four from the destructor. The refused duplicate adds none.
    EXPECT_EQ(frees, 5);
    EXPECT_EQ(hooks.Allocations(), 0u);
}

}  // namespace
