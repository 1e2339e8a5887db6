/*
 * Keeps key/value pairs sorted by a supplied comparison. Insert descends from the root, links a
 * red node and lets FixAfterInsert restore the balance; Remove and Erase go through Unlink, which
 * calls FixAfterRemove when a black node has left its place. Both repairs use the same rotations,
 * and these rely on ReplaceInParent to keep the root pointer right. Nodes are moved by relinking,
 * not by copying, so a pointer to a node stays valid until that node is erased or its tree is
 * cleared or destroyed.
 */
#pragma once

// The toolkit's ordered map: a red-black tree with unique keys whose nodes
// come from the allocation hooks (or from a caller-supplied allocator, such as
// a block pool that frees everything at once).

#include "scene/core/zev_alloc.h"
#include "scene/core/zev_string.h"

#include <cstddef>
#include <new>
#include <utility>

struct ZevHookNodeAllocator {
    void* Allocate(size_t bytes) { return ZevMalloc(bytes); }
    void Free(void* block) { ZevFree(block); }
};

template <typename Key>
struct ZevMapLess {
    bool operator()(const Key& a, const Key& b) const { return a < b; }
};

template <typename Key, typename Value, typename Less = ZevMapLess<Key>,
          typename NodeAllocator = ZevHookNodeAllocator>
class ZevRedBlackTree {
public:
    // Low two bits of a node's colour word.
    static constexpr int kRed = 0;
    static constexpr int kBlack = 1;
    static constexpr int kColorBits = 3;

    struct Node {
        // The position in the tree depends on the key, so it must not change while the node is
        // linked; the value may.
        Key key;
        Value value;
        Node* parent;
        Node* left;
        Node* right;
        int color;

        bool IsBlack() const { return (color & kColorBits) == kBlack; }
        bool IsRed() const { return !IsBlack(); }
    };

    struct InsertResult {
        Node* node;
        bool inserted;
    };

    // Walks the nodes in key order, with null as the end position. It holds just a node pointer,
    // so step to the next position before erasing the current node.
    class Iterator {
    public:
        explicit Iterator(Node* node) : mNode(node) {}
        Node& operator*() const { return *mNode; }
        Node* operator->() const { return mNode; }
        Iterator& operator++()
        {
            mNode = Next(mNode);
            return *this;
        }
        bool operator==(const Iterator& other) const { return mNode == other.mNode; }
        bool operator!=(const Iterator& other) const { return mNode != other.mNode; }

    private:
        Node* mNode;
    };

    ZevRedBlackTree() = default;
    explicit ZevRedBlackTree(NodeAllocator allocator, Less less = Less())
        : mAllocator(std::move(allocator)), mLess(std::move(less))
    {
    }
    ~ZevRedBlackTree() { Clear(); }
    ZevRedBlackTree(const ZevRedBlackTree&) = delete;
    ZevRedBlackTree& operator=(const ZevRedBlackTree&) = delete;
    // The allocator moves along with the nodes, since they must be freed by the one that made
    // them.
    ZevRedBlackTree(ZevRedBlackTree&& other) noexcept
        : mRoot(other.mRoot), mCount(other.mCount), mAllocator(std::move(other.mAllocator)),
          mLess(std::move(other.mLess))
    {
        // Without this, the source's destructor would free nodes that now belong to the new tree.
        other.mRoot = nullptr;
        other.mCount = 0;
    }

    int GetCount() const { return mCount; }
    bool IsEmpty() const { return mCount == 0; }
    Node* GetRoot() const { return mRoot; }

    // Equality comes from the ordering alone: a key matches when neither side is less than the
    // other. The comparison must therefore be strict; one that returned true for equal keys would
    // never find a match.
    Node* Find(const Key& key) const
    {
        Node* node = mRoot;
        while (node) {
            if (mLess(key, node->key))
                node = node->left;
            else if (mLess(node->key, key))
                node = node->right;
            else
                return node;
        }
        return nullptr;
    }

    // An equal key keeps its node and first value: {existing, false}.
    InsertResult Insert(const Key& key, const Value& value)
    {
        // parent trails one step behind the search, so it ends as the node to hang the new one
        // from, and asRight holds the last turn taken. It stays null when the tree is empty.
        Node* parent = nullptr;
        bool asRight = false;
        for (Node* node = mRoot; node;) {
            parent = node;
            if (mLess(key, node->key)) {
                asRight = false;
                node = node->left;
            } else if (mLess(node->key, key)) {
                asRight = true;
                node = node->right;
            } else {
                return {node, false};
            }
        }
        void* block = mAllocator.Allocate(sizeof(Node));
        // A new node starts red, which leaves the number of black nodes on each path unchanged.
        // What it can break is the rule against a red root or a red node under a red parent, and
        // FixAfterInsert mends that.
        Node* node = new (block) Node{key, value, parent, nullptr, nullptr, kRed};
        if (!parent)
            mRoot = node;
        else if (asRight)
            parent->right = node;
        else
            parent->left = node;
        ++mCount;
        FixAfterInsert(node);
        return {node, true};
    }

    // Unlinks the node only; the caller destroys it (see Erase).
    void Remove(Node* node)
    {
        // The node must be linked in this tree; nothing here checks it. Its links are cleared, so
        // Next and Prev find no neighbours from it afterwards.
        Unlink(node);
        --mCount;
    }

    // Unlinks, destroys and frees the node.
    void Erase(Node* node)
    {
        Remove(node);
        DestroyNode(node);
    }

    bool RemoveKey(const Key& key)
    {
        Node* node = Find(key);
        if (!node)
            return false;
        Erase(node);
        return true;
    }

    void Clear()
    {
        DestroySubtree(mRoot);
        mRoot = nullptr;
        mCount = 0;
    }

    Node* First() const { return mRoot ? Leftmost(mRoot) : nullptr; }
    Node* Last() const { return mRoot ? Rightmost(mRoot) : nullptr; }

    // With a right child, the successor is the smallest key below it; otherwise it is the first
    // ancestor reached from its left side. With 2 at the root over 1 and 3, Next(1) climbs to 2,
    // Next(2) descends to 3, and Next(3) climbs past the root and returns null.
    static Node* Next(Node* node)
    {
        if (node->right)
            return Leftmost(node->right);
        Node* parent = node->parent;
        while (parent && node == parent->right) {
            node = parent;
            parent = parent->parent;
        }
        return parent;
    }

    static Node* Prev(Node* node)
    {
        if (node->left)
            return Rightmost(node->left);
        Node* parent = node->parent;
        while (parent && node == parent->left) {
            node = parent;
            parent = parent->parent;
        }
        return parent;
    }

    Iterator begin() const { return Iterator(First()); }
    Iterator end() const { return Iterator(nullptr); }

private:
    static Node* Leftmost(Node* node)
    {
        while (node->left)
            node = node->left;
        return node;
    }

    static Node* Rightmost(Node* node)
    {
        while (node->right)
            node = node->right;
        return node;
    }

    // Null links count as black leaves.
    static bool IsBlack(const Node* node) { return !node || node->IsBlack(); }
    static void SetBlack(Node* node) { node->color = (node->color & ~kColorBits) | kBlack; }
    static void SetRed(Node* node) { node->color = (node->color & ~kColorBits) | kRed; }
    static void CopyColor(Node* to, const Node* from)
    {
        to->color = (to->color & ~kColorBits) | (from->color & kColorBits);
    }

    void DestroyNode(Node* node)
    {
        node->~Node();
        mAllocator.Free(node);
    }

    void DestroySubtree(Node* node)
    {
        if (!node)
            return;
        // Children go first because the links to them live in the node being freed. The recursion
        // is no deeper than the tree, whose height the balancing keeps logarithmic.
        DestroySubtree(node->left);
        DestroySubtree(node->right);
        DestroyNode(node);
    }

    // Puts replacement (possibly null) where node hangs from its parent.
    void ReplaceInParent(Node* node, Node* replacement)
    {
        // The node's own links stay as they are, and Unlink still reads its children after this
        // call.
        Node* parent = node->parent;
        if (!parent)
            mRoot = replacement;
        else if (parent->left == node)
            parent->left = replacement;
        else
            parent->right = replacement;
        if (replacement)
            replacement->parent = parent;
    }

    void RotateLeft(Node* node)
    {
        Node* pivot = node->right;
        node->right = pivot->left;
        if (pivot->left)
            pivot->left->parent = node;
        // Must come before node->parent is overwritten, because the old parent is found through
        // that link.
        ReplaceInParent(node, pivot);
        pivot->left = node;
        node->parent = pivot;
    }

    void RotateRight(Node* node)
    {
        Node* pivot = node->left;
        node->left = pivot->right;
        if (pivot->right)
            pivot->right->parent = node;
        ReplaceInParent(node, pivot);
        pivot->right = node;
        node->parent = pivot;
    }

    // Inserting 1, 2, 3 puts red 3 under red 2 with no uncle, so 2 turns black, 1 turns red and a
    // left rotation of 1 makes 2 the root. Inserting 4 then finds the red uncle 1, so 1 and 3 turn
    // black, 2 turns red, and the last line paints the root black again.
    void FixAfterInsert(Node* node)
    {
        while (node->parent && node->parent->IsRed()) {
            Node* parent = node->parent;
            // Not null here: the parent is red, and the root is black between operations.
            Node* grandparent = parent->parent;
            if (parent == grandparent->left) {
                Node* uncle = grandparent->right;
                if (!IsBlack(uncle)) {
                    SetBlack(parent);
                    SetBlack(uncle);
                    SetRed(grandparent);
                    // The grandparent, now red, may itself sit under a red parent, so the check
                    // repeats two levels up.
                    node = grandparent;
                    continue;
                }
                // An inner grandchild is first rotated to the outside, since the single rotation
                // of the grandparent mends just the outer shape.
                if (node == parent->right) {
                    RotateLeft(parent);
                    node = parent;
                    parent = node->parent;
                }
                SetBlack(parent);
                SetRed(grandparent);
                RotateRight(grandparent);
            } else {
                Node* uncle = grandparent->left;
                if (!IsBlack(uncle)) {
                    SetBlack(parent);
                    SetBlack(uncle);
                    SetRed(grandparent);
                    node = grandparent;
                    continue;
                }
                if (node == parent->left) {
                    RotateRight(parent);
                    node = parent;
                    parent = node->parent;
                }
                SetBlack(parent);
                SetRed(grandparent);
                RotateLeft(grandparent);
            }
            break;
        }
        SetBlack(mRoot);
    }

    // Removes a node with at most one child, rebalancing when it was black.
    void UnlinkSimple(Node* node)
    {
        Node* child = node->left ? node->left : node->right;
        Node* parent = node->parent;
        ReplaceInParent(node, child);
        // Taking out a red node changes no black count. The child may be null, which is why the
        // parent is passed along with it.
        if (node->IsBlack())
            FixAfterRemove(parent, child);
    }

    void Unlink(Node* node)
    {
        if (!node->left || !node->right) {
            UnlinkSimple(node);
        } else {
            // The successor leaves its own place first, then takes the node's
            // place, colour and current children.
            Node* successor = Leftmost(node->right);
            // The rebalancing in this call may recolour the node or change its parent and
            // children, so they are read afterwards. Removing 2 from a black root 2 over red 1 and
            // 3 first detaches 3, which then becomes the black root with 1 on its left and null on
            // its right.
            UnlinkSimple(successor);
            CopyColor(successor, node);
            ReplaceInParent(node, successor);
            successor->left = node->left;
            successor->right = node->right;
            if (successor->left)
                successor->left->parent = successor;
            if (successor->right)
                successor->right->parent = successor;
        }
        node->parent = nullptr;
        node->left = nullptr;
        node->right = nullptr;
    }

    void FixAfterRemove(Node* parent, Node* node)
    {
        // Paths through node are one black node short at this point. A red node is simply painted
        // black after the loop; otherwise the sibling's side helps out or the shortage moves up a
        // level.
        while (node != mRoot && IsBlack(node)) {
            // Works for a null node too: the sibling's side holds more black nodes, so the sibling
            // cannot be null as well.
            if (node == parent->left) {
                Node* sibling = parent->right;
                if (!IsBlack(sibling)) {
                    SetBlack(sibling);
                    SetRed(parent);
                    RotateLeft(parent);
                    sibling = parent->right;
                }
                if (IsBlack(sibling->left) && IsBlack(sibling->right)) {
                    // This takes a black node from the sibling's side too, so both sides agree but
                    // the whole subtree is one short, and the work goes on from the parent.
                    SetRed(sibling);
                    node = parent;
                    parent = node->parent;
                    continue;
                }
                if (IsBlack(sibling->right)) {
                    SetBlack(sibling->left);
                    SetRed(sibling);
                    RotateRight(sibling);
                    sibling = parent->right;
                }
                // The sibling rises into the parent's place with its colour, while the old parent
                // and the outer child turn black. That makes up the shortage without disturbing
                // the levels above.
                CopyColor(sibling, parent);
                SetBlack(parent);
                SetBlack(sibling->right);
                RotateLeft(parent);
            } else {
                Node* sibling = parent->left;
                if (!IsBlack(sibling)) {
                    SetBlack(sibling);
                    SetRed(parent);
                    RotateRight(parent);
                    sibling = parent->left;
                }
                if (IsBlack(sibling->left) && IsBlack(sibling->right)) {
                    SetRed(sibling);
                    node = parent;
                    parent = node->parent;
                    continue;
                }
                if (IsBlack(sibling->left)) {
                    SetBlack(sibling->right);
                    SetRed(sibling);
                    RotateLeft(sibling);
                    sibling = parent->left;
                }
                CopyColor(sibling, parent);
                SetBlack(parent);
                SetBlack(sibling->left);
                RotateRight(parent);
            }
            node = mRoot;
            break;
        }
        if (node)
            SetBlack(node);
        if (mRoot)
            SetBlack(mRoot);
    }

    Node* mRoot = nullptr;
    int mCount = 0;
    NodeAllocator mAllocator;
    Less mLess;
};

// Map from a text to a pointer; the key is copied in and destroyed on removal.
using ZevStringMap = ZevRedBlackTree<ZevString, void*>;
