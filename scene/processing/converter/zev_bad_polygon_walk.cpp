#include "scene/processing/converter/zev_bad_polygon_walk.h"

#include "scene/core/zev_object_map.h"
#include "scene/geometry/zev_mesh.h"
#include "scene/model/zev_node.h"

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
    const int childCount = node->GetChildCount();
    ZevObjectMap<bool> visited;
    ZevArray<ZevNode*> pending;
    pending.Add(node);
    while (!pending.IsEmpty()) {
        ZevNode* current = pending[pending.GetCount() - 1];
        pending.RemoveLast();
        if (!current || !visited.Insert(current, true).inserted)
            continue;
        CleanNodeMesh(current, nodes);
        // Last to first, so children come off the stack in order.
        for (int i = current->GetChildCount() - 1; i >= 0; --i)
            pending.Add(current->GetChild(i));
    }
    pending.Clear();
    visited.Clear();
    return childCount;
}
