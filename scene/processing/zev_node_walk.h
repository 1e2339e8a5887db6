#pragma once

// A depth-first walk from a node, children in order, that meets each node
// once: an explicit stack, so any depth is fine, and a set of visited
// nodes, so a graph that loops (as a relaxed reader may let in) ends.

#include "scene/core/zev_array.h"
#include "scene/core/zev_object_map.h"
#include "scene/model/zev_node.h"

template <typename Visit>
void ZevVisitNodesOnce(ZevNode* start, Visit visit)
{
    ZevObjectMap<bool> visited;
    ZevArray<ZevNode*> pending;
    pending.Add(start);
    while (!pending.IsEmpty()) {
        ZevNode* node = pending[pending.GetCount() - 1];
        pending.RemoveLast();
        if (!node || !visited.Insert(node, true).inserted)
            continue;
        visit(node);
        // Last to first, so the children come off the stack in order.
        for (int i = node->GetChildCount() - 1; i >= 0; --i)
            pending.Add(node->GetChild(i));
    }
    pending.Clear();
    visited.Clear();
}
