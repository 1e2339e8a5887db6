// The bounding box of a scene: the union of its shown nodes' global boxes.

#include "scene/model/zev_bounds.h"
#include "scene/model/zev_node.h"
#include "scene/model/zev_scene.h"

#include <cfloat>

// Works in two passes: it first gathers the qualifying nodes, then merges their boxes. When nodes
// were gathered but none yields a box, the result is false as well, yet by then the outputs hold
// the start values set below, so they mean something only after true.
bool ZevScene::ComputeBoundingBoxMinMaxCenter(ZevVector4& min, ZevVector4& max, ZevVector4& center,
                                              bool flaggedOnly, const ZevTime& time)
{
    ZevArray<ZevNode*> nodes;
    const int count = GetNodeCount();
    for (int i = 0; i < count; ++i) {
        ZevNode* node = GetNode(i);
        if (!node || (flaggedOnly && !node->GetFlag0x8()) || !node->Show.Get())
            continue;
        nodes.Add(node);
    }
    if (nodes.IsEmpty())
        return false;
    center.Set(0.0, 0.0, 0.0, 0.0);
    // Starts inverted so that the first corner replaces both ends: x = 3 gives min 3 and max 3.
    min.Set(DBL_MAX, DBL_MAX, DBL_MAX, 0.0);
    max.Set(-DBL_MAX, -DBL_MAX, -DBL_MAX, 0.0);
    bool answered = false;
    for (ZevNode* node : nodes) {
        ZevVector4 nodeMin;
        ZevVector4 nodeMax;
        ZevVector4 nodeCenter;
        if (!node->EvaluateGlobalBoundingBoxMinMaxCenter(nodeMin, nodeMax, nodeCenter, time))
            continue;
        ZevGrowBounds(min, max, nodeMin);
        ZevGrowBounds(min, max, nodeMax);
        answered = true;
    }
    if (!answered)
        return false;
    center = ZevBoundsCenter(min, max);
    return true;
}
