#pragma once

// A walk over a node tree that keeps the nodes a test accepts. Derived
// classes give the test and what Clear empties.

#include "scene/core/zev_array.h"

class ZevNode;

class ZevNodeTraversal {
public:
    ZevNodeTraversal() = default;
    virtual ~ZevNodeTraversal() { mAcceptedNodes.Clear(); }
    ZevNodeTraversal(const ZevNodeTraversal&) = delete;
    ZevNodeTraversal& operator=(const ZevNodeTraversal&) = delete;

    virtual void Clear() = 0;
    // The node and every node below it, depth first, children in order,
    // each tested once: accepted ones are appended. An explicit stack and
    // a set of visited nodes, so any depth is fine and a graph that loops
    // ends.
    virtual void Traverse(ZevNode* node);
    virtual bool Test(ZevNode* node) = 0;

    // Remembers the start node, traverses from it and answers the accepted
    // nodes.
    const ZevArray<ZevNode*>& Start(ZevNode* node);
    ZevNode* GetStartNode() const { return mStartNode; }
    const ZevArray<ZevNode*>& GetAcceptedNodes() const { return mAcceptedNodes; }

protected:
    ZevNode* mStartNode = nullptr;
    ZevArray<ZevNode*> mAcceptedNodes;
};
