/*
 * Collects the nodes that Test accepts; Start itself never empties the array, so a second call
 * appends to earlier results.
 */
#include "scene/processing/zev_node_traversal.h"

#include "scene/processing/zev_node_walk.h"

void ZevNodeTraversal::Traverse(ZevNode* node)
{
    ZevVisitNodesOnce(node, [this](ZevNode* current) {
        if (Test(current))
            mAcceptedNodes.Add(current);
    });
}

const ZevArray<ZevNode*>& ZevNodeTraversal::Start(ZevNode* node)
{
    mStartNode = node;
    Traverse(node);
    return mAcceptedNodes;
}
