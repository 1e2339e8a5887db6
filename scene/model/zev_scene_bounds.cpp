// The bounding box of a scene: the union of its shown nodes' global boxes.

#include "scene/model/zev_node.h"
#include "scene/model/zev_scene.h"

#include <algorithm>
#include <cfloat>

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
    min.Set(DBL_MAX, DBL_MAX, DBL_MAX, 0.0);
    max.Set(-DBL_MAX, -DBL_MAX, -DBL_MAX, 0.0);
    bool answered = false;
    for (ZevNode* node : nodes) {
        ZevVector4 nodeMin;
        ZevVector4 nodeMax;
        ZevVector4 nodeCenter;
        if (!node->EvaluateGlobalBoundingBoxMinMaxCenter(nodeMin, nodeMax, nodeCenter, time))
            continue;
        for (int axis = 0; axis < 3; ++axis) {
            min[axis] = std::min({min[axis], nodeMin[axis], nodeMax[axis]});
            max[axis] = std::max({max[axis], nodeMin[axis], nodeMax[axis]});
        }
        answered = true;
    }
    if (!answered)
        return false;
    for (int axis = 0; axis < 4; ++axis)
        center[axis] = (min[axis] + max[axis]) / 2.0;
    return true;
}
