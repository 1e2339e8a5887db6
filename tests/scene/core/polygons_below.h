#pragma once

// The polygons of the meshes of a node and of every node below it.

#include "scene/geometry/zev_mesh.h"
#include "scene/model/zev_node.h"

inline int PolygonsBelow(ZevNode& node)
{
    int polygons = node.GetMesh() ? node.GetMesh()->GetPolygonCount() : 0;
    for (int i = 0; i < node.GetChildCount(); ++i)
        polygons += PolygonsBelow(*node.GetChild(i));
    return polygons;
}
