#pragma once

// Small meshes for the converter tests: points and polygons from plain
// lists, and per-polygon-vertex reads of layer elements.

#include "scene/geometry/zev_layer.h"
#include "scene/geometry/zev_mesh.h"

#include <array>
#include <initializer_list>
#include <vector>

struct TestPoint {
    double x, y, z;
};

inline ZevMesh* BuildTestMesh(ZevMesh* mesh, const std::vector<TestPoint>& points,
                              const std::vector<std::vector<int>>& polygons)
{
    mesh->InitControlPoints(static_cast<int>(points.size()));
    for (size_t i = 0; i < points.size(); ++i)
        mesh->SetControlPointAt(ZevVector4(points[i].x, points[i].y, points[i].z, 1.0), static_cast<int>(i));
    for (const std::vector<int>& polygon : polygons) {
        mesh->BeginPolygon(-1, -1, -1, false);
        for (int corner : polygon)
            mesh->AddPolygon(corner);
        mesh->EndPolygon();
    }
    return mesh;
}

// A Direct UV element mapped by polygon vertex whose value at polygon
// vertex i is (i, 10 i).
inline ZevLayerElementUV* AddCornerNumberUVs(ZevMesh* mesh)
{
    ZevLayerElementUV* uv = mesh->CreateElementUV("uv");
    uv->SetMappingMode(ZevLayerElement::ByPolygonVertex);
    uv->SetReferenceMode(ZevLayerElement::Direct);
    for (int i = 0; i < mesh->GetPolygonVertexCount(); ++i)
        uv->GetDirectArray().Add(ZevVector2(i, 10.0 * i));
    return uv;
}

inline std::vector<int> PolygonVertexList(const ZevMesh* mesh)
{
    return std::vector<int>(mesh->GetPolygonVertices(), mesh->GetPolygonVertices() + mesh->GetPolygonVertexCount());
}

inline std::vector<int> IntValues(ZevLayerElementArrayTemplate<int>& array)
{
    std::vector<int> values;
    for (int i = 0; i < array.GetCount(); ++i)
        values.push_back(array.GetAt(i));
    return values;
}
