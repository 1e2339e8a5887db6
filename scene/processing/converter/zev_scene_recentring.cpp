/*
 * Holds three independent converter helpers: one shifts a scene's content so that its bounding box
 * centre lands on the origin, one starts the bad polygon walk at the root node, and one searches a
 * slice of an int array.
 */
#include "scene/core/zev_array.h"
#include "scene/model/zev_node.h"
#include "scene/model/zev_scene.h"
#include "scene/processing/converter/zev_bad_polygon_walk.h"
#include "scene/processing/converter/zev_geometry_converter.h"

#include <cmath>

bool ZevGeometryConverter::RecenterScene(ZevScene* scene, double threshold)
{
    ZevNode* root = scene ? scene->GetRootNode() : nullptr;
    if (!root || root->GetChildCount() == 0)
        return false;
    ZevVector4 min, max, center;
    if (!scene->ComputeBoundingBoxMinMaxCenter(min, max, center))
        return false;
    const double length = std::sqrt(center[0] * center[0] + center[1] * center[1] + center[2] * center[2]);
    // A centre exactly at the threshold is still moved: centre (3, 4, 0) has length 5, so a
    // threshold of 5 goes on and gives the translation (-3, -4, 0).
    if (length < threshold)
        return false;
    ZevNode* recentring = ZevNode::Create(scene, "Re-center Root Node");
    if (!recentring)
        return false;
    recentring->LclTranslation.Set(ZevDouble3(-center[0], -center[1], -center[2]));
    // Collected first: moving a child changes the root's child list.
    ZevArray<ZevNode*> children;
    for (int i = 0; i < root->GetChildCount(); ++i)
        children.Add(root->GetChild(i));
    for (ZevNode* child : children) {
        root->RemoveChild(child);
        recentring->AddChild(child);
    }
    root->AddChild(recentring);
    return true;
}

void ZevGeometryConverter::RemoveBadPolygonsFromScene(ZevScene* scene, ZevArray<ZevNode*>* nodes)
{
    // Cleared even for a null scene, so no entries of an earlier run remain.
    if (nodes)
        nodes->Clear();
    if (scene)
        RemoveBadPolygonsInTree(scene->GetRootNode(), nodes);
}

int ZevGeometryConverter::FindIntInRange(int key, int start, const ZevArray<int>& values, int end)
{
    if (start < 0)
        return -1;
    // The end is exclusive and cut to the array: key 4 in {4, 7, 4} from 1 to 9 gives 2.
    const int last = end < values.GetCount() ? end : values.GetCount();
    for (int i = start; i < last; ++i)
        if (values[i] == key)
            return i;
    return -1;
}
