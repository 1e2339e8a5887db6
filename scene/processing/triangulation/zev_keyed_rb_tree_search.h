#pragma once

// The search routines of a ZevKeyedRBTreeDescriptor written out for one key
// type: Less is a plain function the compiler can inline, so the walks
// cost no call per node. Each orders keys exactly as Less does.

#include "scene/processing/triangulation/zev_keyed_rb_tree.h"

template <typename Key, bool (*Less)(const Key&, const Key&)>
struct ZevKeyedRBTreeSearch {
    static const Key& KeyAt(const ZevKeyedRBTree* tree, const ZevKeyedRBTreeNode* node)
    {
        return *static_cast<const Key*>(tree->KeyOf(node));
    }

    // Matches the descriptor's less callback.
    static bool LessKeys(const void* a, const void* b)
    {
        return Less(*static_cast<const Key*>(a), *static_cast<const Key*>(b));
    }

    static ZevKeyedRBTreeNode* LowerBound(const ZevKeyedRBTree* tree, const void* key)
    {
        const Key& wanted = *static_cast<const Key*>(key);
        ZevKeyedRBTreeNode* bound = tree->End();
        ZevKeyedRBTreeNode* node = tree->GetRoot();
        while (node) {
            if (!Less(KeyAt(tree, node), wanted)) {
                bound = node;
                node = node->mLeft;
            } else {
                node = node->mRight;
            }
        }
        return bound;
    }

    static ZevKeyedRBTreeNode* UpperBound(const ZevKeyedRBTree* tree, const void* key)
    {
        const Key& wanted = *static_cast<const Key*>(key);
        ZevKeyedRBTreeNode* bound = tree->End();
        ZevKeyedRBTreeNode* node = tree->GetRoot();
        while (node) {
            if (Less(wanted, KeyAt(tree, node))) {
                bound = node;
                node = node->mLeft;
            } else {
                node = node->mRight;
            }
        }
        return bound;
    }

    static bool InsertPosition(const ZevKeyedRBTree* tree, const void* key, ZevKeyedRBTreeNode** parent)
    {
        const Key& wanted = *static_cast<const Key*>(key);
        ZevKeyedRBTreeNode* last = tree->End();
        ZevKeyedRBTreeNode* node = tree->GetRoot();
        bool goesLeft = true;
        while (node) {
            last = node;
            goesLeft = Less(wanted, KeyAt(tree, node));
            node = goesLeft ? node->mLeft : node->mRight;
        }
        *parent = last;
        return goesLeft;
    }
};
