/*
 * Walks a node tree once, strips bad polygons from the meshes it meets, drops meshes left unusable
 * and notes the affected nodes in the optional list.
 */
#include "scene/processing/converter/zev_bad_polygon_walk.h"

#include "scene/geometry/zev_mesh.h"
#include "scene/processing/zev_node_walk.h"

namespace {

bool HasPolygonUnderThreeCorners(const ZevMesh& mesh)
{
    for (int p = 0; p < mesh.GetPolygonCount(); ++p) {
        if (mesh.GetPolygonSize(p) < 3)
            return true;
    }
    return false;
}

void CleanNodeMesh(ZevNode* node, ZevArray<ZevNode*>* nodes)
{
    ZevMesh* mesh = node->GetMesh();
    if (!mesh || mesh->RemoveBadPolygons() == 0)
        return;
    if (mesh->GetPolygonCount() == 0 || HasPolygonUnderThreeCorners(*mesh))
        mesh->Destroy();
    if (nodes)
        nodes->Add(node);
}

} // namespace

int RemoveBadPolygonsInTree(ZevNode* node, ZevArray<ZevNode*>* nodes)
{
    if (!node)
        return 0;
    // Read before the walk, so the answer is the child count on entry and says nothing about how
    // many meshes changed.
    const int childCount = node->GetChildCount();
    ZevVisitNodesOnce(node, [nodes](ZevNode* current) { CleanNodeMesh(current, nodes); });
    return childCount;
}
