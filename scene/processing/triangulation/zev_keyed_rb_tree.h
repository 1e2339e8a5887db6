#pragma once

// An ordered map or set written once for every key and value type: the
// node layout, the key order and the copying of keys and values come from
// a constant ZevKeyedRBTreeDescriptor, one per key/value combination.
//
// The tree object is itself the header node: its left, right and parent
// links are the leftmost node, the rightmost node and the root (the root's
// parent is the tree), and it is always red. It is also the end position:
// iteration runs from First() through Next() until it reaches the tree.
// Keys and values are passed by address. Equal keys are allowed through
// the equal insertions; each new one goes after its equals unless a hint
// places it.
//
// Erased and cleared nodes wait on a free list (linked through their right
// link) for the next insertions; only FreeNodeList and the destructor give
// them back. A node that cannot be allocated makes an insertion answer
// null with the tree unchanged. A tree belongs to one thread at a time and
// cannot be moved (its nodes point at it).

#include <cstdint>

struct ZevKeyedRBTreeNode {
    ZevKeyedRBTreeNode* mLeft = nullptr;
    ZevKeyedRBTreeNode* mRight = nullptr;
    ZevKeyedRBTreeNode* mParent = nullptr;
    // 1 red, 0 black.
    int32_t mColor = 0;
    // The key and the value follow at the descriptor's offsets.
};

class ZevKeyedRBTree;

struct ZevKeyedRBTreeDescriptor {
    // Bytes per node, and where the key and the value start in it (for a
    // set the value offset equals the node size).
    int32_t mNodeSize;
    int32_t mKeyOffset;
    int32_t mValueOffset;
    // Strict weak order of two keys.
    bool (*mLess)(const void* a, const void* b);
    // Construct the node's key or value from a given one; skip a null
    // destination.
    void (*mCopyKey)(void* destination, const void* source);
    void (*mCopyValue)(void* destination, const void* source);
    // The value of a node inserted without one; null leaves its bytes.
    void (*mInitValue)(void* destination);
    // Optional, called when a node is erased.
    void (*mDestroyKey)(void* key);
    void (*mDestroyValue)(void* value);
    // Disposes of a whole subtree onto the tree's free list
    // (ZevKeyedRBTreeDestroySubtree unless keys or values own something).
    void (*mDestroySubtree)(ZevKeyedRBTree* tree, ZevKeyedRBTreeNode* node);
    // First node whose key is not less than the key, or the tree.
    ZevKeyedRBTreeNode* (*mLowerBound)(const ZevKeyedRBTree* tree, const void* key);
    // First node whose key is greater than the key, or the tree.
    ZevKeyedRBTreeNode* (*mUpperBound)(const ZevKeyedRBTree* tree, const void* key);
    // The node under which the key goes (left when key < node key, right
    // otherwise) and whether it goes left; the tree and true when empty.
    bool (*mInsertPosition)(const ZevKeyedRBTree* tree, const void* key, ZevKeyedRBTreeNode** parent);
};

class ZevKeyedRBTree : private ZevKeyedRBTreeNode {
public:
    explicit ZevKeyedRBTree(const ZevKeyedRBTreeDescriptor* descriptor = nullptr);
    // DestroyNodes, then FreeNodeList.
    ~ZevKeyedRBTree();
    ZevKeyedRBTree(const ZevKeyedRBTree&) = delete;
    ZevKeyedRBTree& operator=(const ZevKeyedRBTree&) = delete;

    // ---- whole tree
    // Gives back every node it held, then an empty tree bound to the
    // descriptor.
    void Init(const ZevKeyedRBTreeDescriptor* descriptor);
    // Init with the source's descriptor, then Assign.
    bool InitCopy(const ZevKeyedRBTree& source);
    // Nothing for the tree itself; otherwise this becomes a copy of the
    // source (equal keys kept, in the source's order). False, with the
    // tree unchanged, when the nodes cannot be allocated.
    bool Assign(const ZevKeyedRBTree& source);
    // Every node to the free list; empty afterwards.
    void Clear();
    // Every node to the free list, the header left as it is (the first
    // half of destruction).
    void DestroyNodes();
    // Gives every free-list node back to the heap.
    void FreeNodeList();
    void PushFreeNode(ZevKeyedRBTreeNode* node);

    // ---- iteration
    ZevKeyedRBTreeNode* First() const { return mLeft; }
    ZevKeyedRBTreeNode* Last() const { return mRight; }
    ZevKeyedRBTreeNode* End() const { return const_cast<ZevKeyedRBTree*>(this); }
    ZevKeyedRBTreeNode* GetRoot() const { return mParent; }
    // In-order successor; the tree after the last node.
    ZevKeyedRBTreeNode* Next(const ZevKeyedRBTreeNode* node) const;
    // In-order predecessor; the last node before the tree.
    ZevKeyedRBTreeNode* Previous(const ZevKeyedRBTreeNode* node) const;

    // ---- insertion (null when a node cannot be allocated)
    // The node with an equal key when there is one (its value unchanged),
    // else a new node. Without a value the descriptor initialises it.
    ZevKeyedRBTreeNode* InsertUnique(const void* key, const void* value = nullptr);
    // As InsertUnique, trying the place next to the hint first.
    ZevKeyedRBTreeNode* InsertUniqueHint(ZevKeyedRBTreeNode* hint, const void* key, const void* value = nullptr);
    // Always a new node, after every node with an equal key.
    ZevKeyedRBTreeNode* InsertEqual(const void* key, const void* value = nullptr);
    // InsertEqual with an initialised value; the parent found for the key
    // is also written to the cell, when one is given.
    ZevKeyedRBTreeNode* InsertEqualDefault(const void* key, ZevKeyedRBTreeNode** parent);
    // A new node next to the hint when the order allows it there (before
    // the hint when key <= hint key, after it otherwise), else as
    // InsertEqual.
    ZevKeyedRBTreeNode* InsertEqualHint(ZevKeyedRBTreeNode* hint, const void* key, const void* value = nullptr);
    // The step every insertion ends in: a node for the key (and value)
    // becomes the parent's left child when the parent is the tree, or when
    // not forced right and either x is not null or key < parent key; the
    // right child otherwise. The tree is then rebalanced.
    ZevKeyedRBTreeNode* InsertNodeAt(ZevKeyedRBTreeNode* x, ZevKeyedRBTreeNode* parent, const void* key,
                                     const void* value, bool forceRight);

    // ---- search
    // The node with the key, or the tree.
    ZevKeyedRBTreeNode* Find(const void* key) const;
    // The value of the node with the key, inserted (with the initial value)
    // when missing; null when that node cannot be allocated.
    void* FindOrInsert(const void* key);
    ZevKeyedRBTreeNode* LowerBound(const void* key) const { return mDescriptor->mLowerBound(this, key); }
    ZevKeyedRBTreeNode* UpperBound(const void* key) const { return mDescriptor->mUpperBound(this, key); }
    void EqualRange(const void* key, ZevKeyedRBTreeNode*& lower, ZevKeyedRBTreeNode*& upper) const;
    uint32_t Count(const void* key) const;

    // ---- erasure
    // Calls the destroy callbacks on the node's key and value, then keeps
    // the node on the free list. The node must belong to this tree.
    void Erase(ZevKeyedRBTreeNode* node);
    // From first up to, not including, last.
    void EraseRange(ZevKeyedRBTreeNode* first, ZevKeyedRBTreeNode* last);
    // Every node with the key; answers how many.
    uint32_t EraseKey(const void* key);

    // ---- access
    int GetCount() const { return mCount; }
    bool IsEmpty() const { return mCount == 0; }
    const ZevKeyedRBTreeDescriptor* GetDescriptor() const { return mDescriptor; }
    void* KeyOf(const ZevKeyedRBTreeNode* node) const { return Field(node, mDescriptor->mKeyOffset); }
    void* ValueOf(const ZevKeyedRBTreeNode* node) const { return Field(node, mDescriptor->mValueOffset); }
    template <typename Key>
    Key& KeyAs(const ZevKeyedRBTreeNode* node) const
    {
        return *static_cast<Key*>(KeyOf(node));
    }
    template <typename Value>
    Value& ValueAs(const ZevKeyedRBTreeNode* node) const
    {
        return *static_cast<Value*>(ValueOf(node));
    }

private:
    static void* Field(const ZevKeyedRBTreeNode* node, int32_t offset)
    {
        return const_cast<char*>(reinterpret_cast<const char*>(node)) + offset;
    }
    bool Less(const void* a, const void* b) const { return mDescriptor->mLess(a, b); }
    void ResetHeader();
    // A free-list node or a new block; null when none can be had.
    ZevKeyedRBTreeNode* AllocateNode();
    // Makes the free list hold at least count nodes.
    bool ReserveFreeNodes(int count);
    ZevKeyedRBTreeNode* InsertUniqueAtPosition(const void* key, const void* value);
    ZevKeyedRBTreeNode* InsertBefore(ZevKeyedRBTreeNode* node, const void* key, const void* value);
    ZevKeyedRBTreeNode* InsertAfter(ZevKeyedRBTreeNode* node, const void* key, const void* value);

    int32_t mCount = 0;
    const ZevKeyedRBTreeDescriptor* mDescriptor = nullptr;
    ZevKeyedRBTreeNode* mFreeList = nullptr;
};

// The destroy-subtree routine of every descriptor here: each node of the
// subtree goes to the tree's free list (right subtree first, then the
// node, then down the left spine); the destroy callbacks are not called.
void ZevKeyedRBTreeDestroySubtree(ZevKeyedRBTree* tree, ZevKeyedRBTreeNode* node);
