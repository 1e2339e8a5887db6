#include "scene/processing/triangulation/zev_keyed_rb_tree.h"

#include "scene/core/zev_alloc.h"
#include "scene/core/zev_fallible_alloc.h"

#include <new>
#include <utility>

namespace {

using Node = ZevKeyedRBTreeNode;

constexpr int32_t kRed = 1;
constexpr int32_t kBlack = 0;

bool IsBlack(const Node* node) { return !node || node->mColor == kBlack; }

Node* Minimum(Node* node)
{
    while (node->mLeft)
        node = node->mLeft;
    return node;
}

Node* Maximum(Node* node)
{
    while (node->mRight)
        node = node->mRight;
    return node;
}

// One side of a node: its left or right link. Each rebalancing step is
// written once for a side and mirrored by swapping the two.
using Link = ZevKeyedRBTreeNode* ZevKeyedRBTreeNode::*;

// Hangs the replacement where the node hangs: under the node's parent on
// the same side, or as the root. The replacement's own parent link is the
// caller's.
void ReplaceInParent(Node* node, Node* replacement, Node*& root)
{
    if (node == root)
        root = replacement;
    else if (node == node->mParent->mLeft)
        node->mParent->mLeft = replacement;
    else
        node->mParent->mRight = replacement;
}

// Lifts x's child on the `up` side into x's place; x goes down on the
// other side. Up = right is the left rotation. The tree's root link (the
// header's parent) follows.
void Rotate(Node* x, Node*& root, Link up, Link down)
{
    Node* y = x->*up;
    x->*up = y->*down;
    if (y->*down)
        (y->*down)->mParent = x;
    y->mParent = x->mParent;
    ReplaceInParent(x, y, root);
    y->*down = x;
    x->mParent = y;
}

// The in-order neighbour of x on the `toward` side (right: successor):
// the nearest node of its subtree on that side, else the first ancestor
// reached from the other side. Climbing past the end node ends at the
// header, whose link on that side then points back at where the climb
// began: the header is the answer.
Node* InOrderNeighbour(Node* x, Link toward, Link away)
{
    if (x->*toward) {
        x = x->*toward;
        while (x->*away)
            x = x->*away;
        return x;
    }
    Node* y = x->mParent;
    while (x == y->*toward) {
        x = y;
        y = y->mParent;
    }
    return x->*toward != y ? y : x;
}

// The classical fix-up after a red node was linked in.
void RebalanceAfterInsert(Node* x, Node*& root)
{
    while (x != root && x->mParent->mColor == kRed) {
        Node* grandparent = x->mParent->mParent;
        // near: the side the parent hangs on; far: the uncle's side.
        const bool parentOnLeft = x->mParent == grandparent->mLeft;
        const Link nearSide = parentOnLeft ? &Node::mLeft : &Node::mRight;
        const Link farSide = parentOnLeft ? &Node::mRight : &Node::mLeft;
        Node* uncle = grandparent->*farSide;
        if (uncle && uncle->mColor == kRed) {
            x->mParent->mColor = kBlack;
            uncle->mColor = kBlack;
            grandparent->mColor = kRed;
            x = grandparent;
            continue;
        }
        if (x == x->mParent->*farSide) {
            x = x->mParent;
            Rotate(x, root, farSide, nearSide);
        }
        x->mParent->mColor = kBlack;
        grandparent->mColor = kRed;
        Rotate(grandparent, root, nearSide, farSide);
    }
    root->mColor = kBlack;
}

// The classical removal: unlinks z (a node with two children trades places
// with its successor first), keeps leftmost and rightmost, restores the
// colours. The header's links are root (parent), leftmost (left) and
// rightmost (right).
void UnlinkForErase(Node* z, Node& header)
{
    Node*& root = header.mParent;
    Node*& leftmost = header.mLeft;
    Node*& rightmost = header.mRight;
    Node* y = z;
    Node* x = nullptr;
    Node* xParent = nullptr;
    if (!y->mLeft) {
        x = y->mRight;
    } else if (!y->mRight) {
        x = y->mLeft;
    } else {
        y = Minimum(y->mRight);
        x = y->mRight;
    }
    if (y != z) {
        // The successor y takes z's place, links and colour.
        z->mLeft->mParent = y;
        y->mLeft = z->mLeft;
        if (y != z->mRight) {
            xParent = y->mParent;
            if (x)
                x->mParent = y->mParent;
            y->mParent->mLeft = x;
            y->mRight = z->mRight;
            z->mRight->mParent = y;
        } else {
            xParent = y;
        }
        ReplaceInParent(z, y, root);
        y->mParent = z->mParent;
        std::swap(y->mColor, z->mColor);
        y = z;
    } else {
        xParent = y->mParent;
        if (x)
            x->mParent = y->mParent;
        ReplaceInParent(z, x, root);
        if (leftmost == z)
            leftmost = z->mRight ? Minimum(x) : z->mParent;
        if (rightmost == z)
            rightmost = z->mLeft ? Maximum(x) : z->mParent;
    }
    if (y->mColor == kRed)
        return;
    // A black node left: push the missing black up or borrow it from the
    // sibling's side.
    while (x != root && IsBlack(x)) {
        // near: x's side under its parent; far: the sibling's side.
        const bool onLeft = x == xParent->mLeft;
        const Link nearSide = onLeft ? &Node::mLeft : &Node::mRight;
        const Link farSide = onLeft ? &Node::mRight : &Node::mLeft;
        Node* sibling = xParent->*farSide;
        if (sibling->mColor == kRed) {
            sibling->mColor = kBlack;
            xParent->mColor = kRed;
            Rotate(xParent, root, farSide, nearSide);
            sibling = xParent->*farSide;
        }
        if (IsBlack(sibling->*nearSide) && IsBlack(sibling->*farSide)) {
            sibling->mColor = kRed;
            x = xParent;
            xParent = xParent->mParent;
            continue;
        }
        if (IsBlack(sibling->*farSide)) {
            (sibling->*nearSide)->mColor = kBlack;
            sibling->mColor = kRed;
            Rotate(sibling, root, nearSide, farSide);
            sibling = xParent->*farSide;
        }
        sibling->mColor = xParent->mColor;
        xParent->mColor = kBlack;
        if (sibling->*farSide)
            (sibling->*farSide)->mColor = kBlack;
        Rotate(xParent, root, farSide, nearSide);
        break;
    }
    if (x)
        x->mColor = kBlack;
}

bool SameNodeLayout(const ZevKeyedRBTreeDescriptor* a, const ZevKeyedRBTreeDescriptor* b)
{
    return a == b || (a && b && a->mNodeSize == b->mNodeSize && a->mKeyOffset == b->mKeyOffset &&
                      a->mValueOffset == b->mValueOffset);
}

} // namespace

void ZevKeyedRBTreeDestroySubtree(ZevKeyedRBTree* tree, ZevKeyedRBTreeNode* node)
{
    while (node) {
        ZevKeyedRBTreeDestroySubtree(tree, node->mRight);
        ZevKeyedRBTreeNode* left = node->mLeft;
        tree->PushFreeNode(node);
        node = left;
    }
}

// ---- whole tree

ZevKeyedRBTree::ZevKeyedRBTree(const ZevKeyedRBTreeDescriptor* descriptor) : mDescriptor(descriptor)
{
    ResetHeader();
}

ZevKeyedRBTree::~ZevKeyedRBTree()
{
    DestroyNodes();
    FreeNodeList();
}

void ZevKeyedRBTree::ResetHeader()
{
    mLeft = mRight = this;
    mParent = nullptr;
    mColor = kRed;
    mCount = 0;
}

void ZevKeyedRBTree::Init(const ZevKeyedRBTreeDescriptor* descriptor)
{
    DestroyNodes();
    FreeNodeList();
    mDescriptor = descriptor;
    ResetHeader();
}

bool ZevKeyedRBTree::InitCopy(const ZevKeyedRBTree& source)
{
    if (&source == this)
        return true;
    Init(source.mDescriptor);
    return Assign(source);
}

bool ZevKeyedRBTree::Assign(const ZevKeyedRBTree& source)
{
    if (&source == this)
        return true;
    if (!SameNodeLayout(mDescriptor, source.mDescriptor))
        return false;
    // Every node the copy needs is in hand before anything changes.
    if (!ReserveFreeNodes(source.mCount - mCount))
        return false;
    Clear();
    const bool hasValue = mDescriptor->mValueOffset < mDescriptor->mNodeSize;
    for (const ZevKeyedRBTreeNode* node = source.First(); node != source.End(); node = source.Next(node)) {
        const void* key = source.KeyOf(node);
        ZevKeyedRBTreeNode* parent = nullptr;
        mDescriptor->mInsertPosition(this, key, &parent);
        InsertNodeAt(nullptr, parent, key, hasValue ? source.ValueOf(node) : nullptr, false);
    }
    return true;
}

void ZevKeyedRBTree::Clear()
{
    if (mCount > 0)
        mDescriptor->mDestroySubtree(this, mParent);
    ResetHeader();
}

void ZevKeyedRBTree::DestroyNodes()
{
    if (mCount > 0 && mDescriptor)
        mDescriptor->mDestroySubtree(this, mParent);
}

void ZevKeyedRBTree::FreeNodeList()
{
    while (mFreeList) {
        ZevKeyedRBTreeNode* next = mFreeList->mRight;
        ZevFree(mFreeList);
        mFreeList = next;
    }
}

void ZevKeyedRBTree::PushFreeNode(ZevKeyedRBTreeNode* node)
{
    node->mRight = mFreeList;
    mFreeList = node;
}

ZevKeyedRBTreeNode* ZevKeyedRBTree::AllocateNode()
{
    if (mFreeList) {
        ZevKeyedRBTreeNode* node = mFreeList;
        mFreeList = node->mRight;
        return node;
    }
    void* block = ZevTryMalloc(static_cast<size_t>(mDescriptor->mNodeSize));
    return block ? new (block) ZevKeyedRBTreeNode : nullptr;
}

bool ZevKeyedRBTree::ReserveFreeNodes(int count)
{
    for (const ZevKeyedRBTreeNode* node = mFreeList; node && count > 0; node = node->mRight)
        --count;
    for (; count > 0; --count) {
        void* block = ZevTryMalloc(static_cast<size_t>(mDescriptor->mNodeSize));
        if (!block)
            return false;
        PushFreeNode(new (block) ZevKeyedRBTreeNode);
    }
    return true;
}

// ---- iteration

ZevKeyedRBTreeNode* ZevKeyedRBTree::Next(const ZevKeyedRBTreeNode* node) const
{
    return InOrderNeighbour(const_cast<ZevKeyedRBTreeNode*>(node), &Node::mRight, &Node::mLeft);
}

ZevKeyedRBTreeNode* ZevKeyedRBTree::Previous(const ZevKeyedRBTreeNode* node) const
{
    if (node == End())
        return mRight;
    return InOrderNeighbour(const_cast<ZevKeyedRBTreeNode*>(node), &Node::mLeft, &Node::mRight);
}

// ---- insertion

ZevKeyedRBTreeNode* ZevKeyedRBTree::InsertNodeAt(ZevKeyedRBTreeNode* x, ZevKeyedRBTreeNode* parent, const void* key,
                                                 const void* value, bool forceRight)
{
    ZevKeyedRBTreeNode* node = AllocateNode();
    if (!node)
        return nullptr;
    mDescriptor->mCopyKey(KeyOf(node), key);
    if (value) {
        if (mDescriptor->mCopyValue)
            mDescriptor->mCopyValue(ValueOf(node), value);
    } else if (mDescriptor->mInitValue) {
        mDescriptor->mInitValue(ValueOf(node));
    }

    ZevKeyedRBTreeNode* header = End();
    const bool goesLeft = parent == header || (!forceRight && (x || Less(key, KeyOf(parent))));
    if (goesLeft) {
        parent->mLeft = node;
        if (parent == header) {
            mParent = node;
            mRight = node;
        } else if (parent == mLeft) {
            mLeft = node;
        }
    } else {
        parent->mRight = node;
        if (parent == mRight)
            mRight = node;
    }
    node->mParent = parent;
    node->mLeft = node->mRight = nullptr;
    node->mColor = kRed;
    RebalanceAfterInsert(node, mParent);
    ++mCount;
    return node;
}

ZevKeyedRBTreeNode* ZevKeyedRBTree::InsertUniqueAtPosition(const void* key, const void* value)
{
    ZevKeyedRBTreeNode* parent = nullptr;
    const bool goesLeft = mDescriptor->mInsertPosition(this, key, &parent);
    ZevKeyedRBTreeNode* before = parent;
    if (goesLeft) {
        if (parent == mLeft)
            return InsertNodeAt(nullptr, parent, key, value, false);
        before = Previous(parent);
    }
    if (Less(KeyOf(before), key))
        return InsertNodeAt(nullptr, parent, key, value, false);
    return before;
}

ZevKeyedRBTreeNode* ZevKeyedRBTree::InsertUnique(const void* key, const void* value)
{
    return InsertUniqueAtPosition(key, value);
}

ZevKeyedRBTreeNode* ZevKeyedRBTree::InsertBefore(ZevKeyedRBTreeNode* node, const void* key, const void* value)
{
    ZevKeyedRBTreeNode* before = Previous(node);
    if (!before->mRight)
        return InsertNodeAt(nullptr, before, key, value, true);
    return InsertNodeAt(node, node, key, value, false);
}

ZevKeyedRBTreeNode* ZevKeyedRBTree::InsertAfter(ZevKeyedRBTreeNode* node, const void* key, const void* value)
{
    if (!node->mRight)
        return InsertNodeAt(nullptr, node, key, value, true);
    ZevKeyedRBTreeNode* after = Next(node);
    return InsertNodeAt(after, after, key, value, false);
}

ZevKeyedRBTreeNode* ZevKeyedRBTree::InsertUniqueHint(ZevKeyedRBTreeNode* hint, const void* key, const void* value)
{
    ZevKeyedRBTreeNode* header = End();
    // The end (also the first position of an empty tree): after the last
    // node when the key is greater.
    if (hint == header) {
        if (mCount > 0 && Less(KeyOf(mRight), key))
            return InsertNodeAt(nullptr, mRight, key, value, true);
        return InsertUniqueAtPosition(key, value);
    }
    // Directly before the hint: at the front, or after a smaller predecessor.
    if (Less(key, KeyOf(hint))) {
        if (hint == mLeft)
            return InsertNodeAt(hint, hint, key, value, false);
        if (Less(KeyOf(Previous(hint)), key))
            return InsertBefore(hint, key, value);
        return InsertUniqueAtPosition(key, value);
    }
    if (!Less(KeyOf(hint), key))
        return hint;
    // Directly after the hint: at the end, or before a greater successor.
    ZevKeyedRBTreeNode* after = Next(hint);
    if (after == header || Less(key, KeyOf(after)))
        return InsertAfter(hint, key, value);
    return InsertUniqueAtPosition(key, value);
}

ZevKeyedRBTreeNode* ZevKeyedRBTree::InsertEqual(const void* key, const void* value)
{
    ZevKeyedRBTreeNode* parent = nullptr;
    mDescriptor->mInsertPosition(this, key, &parent);
    return InsertNodeAt(nullptr, parent, key, value, false);
}

ZevKeyedRBTreeNode* ZevKeyedRBTree::InsertEqualDefault(const void* key, ZevKeyedRBTreeNode** parent)
{
    ZevKeyedRBTreeNode* found = nullptr;
    mDescriptor->mInsertPosition(this, key, &found);
    if (parent)
        *parent = found;
    return InsertNodeAt(nullptr, found, key, nullptr, false);
}

ZevKeyedRBTreeNode* ZevKeyedRBTree::InsertEqualHint(ZevKeyedRBTreeNode* hint, const void* key, const void* value)
{
    ZevKeyedRBTreeNode* header = End();
    if (hint == header) {
        if (mCount > 0 && !Less(key, KeyOf(mRight)))
            return InsertNodeAt(nullptr, mRight, key, value, true);
        return InsertEqual(key, value);
    }
    if (!Less(KeyOf(hint), key)) {
        // key <= hint key: directly before the hint when its predecessor
        // allows it.
        if (hint == mLeft)
            return InsertNodeAt(hint, hint, key, value, false);
        if (!Less(key, KeyOf(Previous(hint))))
            return InsertBefore(hint, key, value);
        return InsertEqual(key, value);
    }
    // hint key < key: directly after the hint when its successor allows it.
    if (hint == mRight)
        return InsertNodeAt(nullptr, hint, key, value, true);
    if (!Less(KeyOf(Next(hint)), key))
        return InsertAfter(hint, key, value);
    return InsertEqual(key, value);
}

// ---- search

ZevKeyedRBTreeNode* ZevKeyedRBTree::Find(const void* key) const
{
    ZevKeyedRBTreeNode* found = LowerBound(key);
    if (found == End() || Less(key, KeyOf(found)))
        return End();
    return found;
}

void* ZevKeyedRBTree::FindOrInsert(const void* key)
{
    ZevKeyedRBTreeNode* found = LowerBound(key);
    if (found != End() && !Less(key, KeyOf(found)))
        return ValueOf(found);
    ZevKeyedRBTreeNode* inserted = InsertUniqueHint(found, key, nullptr);
    return inserted ? ValueOf(inserted) : nullptr;
}

void ZevKeyedRBTree::EqualRange(const void* key, ZevKeyedRBTreeNode*& lower, ZevKeyedRBTreeNode*& upper) const
{
    lower = LowerBound(key);
    upper = UpperBound(key);
}

uint32_t ZevKeyedRBTree::Count(const void* key) const
{
    ZevKeyedRBTreeNode* lower = nullptr;
    ZevKeyedRBTreeNode* upper = nullptr;
    EqualRange(key, lower, upper);
    uint32_t count = 0;
    for (const ZevKeyedRBTreeNode* node = lower; node != upper; node = Next(node))
        ++count;
    return count;
}

// ---- erasure

void ZevKeyedRBTree::Erase(ZevKeyedRBTreeNode* node)
{
    UnlinkForErase(node, *this);
    if (mDescriptor->mDestroyKey)
        mDescriptor->mDestroyKey(KeyOf(node));
    if (mDescriptor->mDestroyValue)
        mDescriptor->mDestroyValue(ValueOf(node));
    PushFreeNode(node);
    --mCount;
}

void ZevKeyedRBTree::EraseRange(ZevKeyedRBTreeNode* first, ZevKeyedRBTreeNode* last)
{
    if (first == mLeft && last == End()) {
        Clear();
        return;
    }
    while (first != last) {
        ZevKeyedRBTreeNode* next = Next(first);
        Erase(first);
        first = next;
    }
}

uint32_t ZevKeyedRBTree::EraseKey(const void* key)
{
    ZevKeyedRBTreeNode* lower = nullptr;
    ZevKeyedRBTreeNode* upper = nullptr;
    EqualRange(key, lower, upper);
    uint32_t count = 0;
    while (lower != upper) {
        ZevKeyedRBTreeNode* next = Next(lower);
        Erase(lower);
        lower = next;
        ++count;
    }
    return count;
}
