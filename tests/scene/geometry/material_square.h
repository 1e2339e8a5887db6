#pragma once

// A mesh node over the unit square's four corners with polygons and
// materials as given, for tests of which material each polygon takes.

#include "scene/geometry/zev_layer.h"
#include "scene/geometry/zev_layer_element.h"
#include "scene/geometry/zev_layer_element_material.h"
#include "scene/geometry/zev_mesh.h"
#include "scene/geometry/zev_surface_material.h"
#include "scene/model/zev_node.h"
#include "scene/model/zev_scene.h"

#include <string>
#include <vector>

struct MaterialOfColour {
    const char* name;
    ZevDouble3 diffuse;
};

// The materials are Phong of the given diffuse colours; the material
// element is made for the mapping and holds the indices given.
inline ZevMesh* MaterialSquare(ZevScene* scene, const char* name, const std::vector<std::vector<int>>& polygons,
                               const std::vector<MaterialOfColour>& materials, ZevLayerElement::EMappingMode mapping,
                               const std::vector<int>& indices)
{
    ZevMesh* mesh = ZevMesh::Create(scene, "");
    mesh->InitControlPoints(4);
    const ZevVector4 corners[4] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
    for (int k = 0; k < 4; ++k)
        mesh->GetControlPoints()[k] = corners[k];
    for (const std::vector<int>& polygon : polygons) {
        mesh->BeginPolygon(-1, -1, -1, false);
        for (const int corner : polygon)
            mesh->AddPolygon(corner, -1);
        mesh->EndPolygon();
    }
    ZevNode* node = ZevNode::Create(scene, name);
    node->SetNodeAttribute(mesh);
    scene->GetRootNode()->AddChild(node);
    for (const MaterialOfColour& material : materials) {
        ZevSurfacePhong* phong = ZevSurfacePhong::Create(scene, material.name);
        phong->Diffuse.Set(material.diffuse);
        node->AddMaterial(phong);
    }
    mesh->InitMaterialIndices(mapping);
    ZevLayerElementArrayTemplate<int>& array = mesh->GetLayer(0)->GetMaterials()->GetIndexArray();
    array.SetCount(0);
    for (const int index : indices)
        array.Add(index);
    return mesh;
}

// The names of the node's materials in its order.
inline std::vector<std::string> MaterialNames(const ZevNode& node)
{
    std::vector<std::string> names;
    for (int m = 0; m < node.GetMaterialCount(); ++m)
        names.emplace_back(node.GetMaterial(m)->GetName());
    return names;
}
