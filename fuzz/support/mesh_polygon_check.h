// What every scene reader's target checks of the meshes it built: each
// polygon names control points its mesh has. Header-only: only the scene
// targets, which link the scene libraries, use it.
#pragma once

#include "fuzz/support/fuzz_input.h"
#include "scene/geometry/zev_mesh.h"
#include "scene/model/zev_scene.h"

namespace fuzz {

inline void CheckMeshPolygons(ZevScene& scene)
{
    for (int g = 0; g < scene.GetGeometryCount(); ++g) {
        ZevGeometry* geometry = scene.GetGeometry(g);
        if (!geometry->GetClassId().Is(ZevMesh::ClassId))
            continue;
        const ZevMesh& mesh = *static_cast<ZevMesh*>(geometry);
        for (int p = 0; p < mesh.GetPolygonCount(); ++p)
            for (int v = 0; v < mesh.GetPolygonSize(p); ++v) {
                const int vertex = mesh.GetPolygonVertex(p, v);
                fuzz::Check(vertex >= 0 && vertex < mesh.GetControlPointsCount(),
                            "a polygon names a control point the mesh lacks");
            }
    }
}

} // namespace fuzz
