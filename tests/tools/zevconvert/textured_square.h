#pragma once

// A node of one square whose material shows a picture, as the COLLADA
// tests build it: the node, its mesh, the material and the texture each
// with a name of its own.

#include <string>

#include "scene/geometry/zev_layer.h"
#include "scene/geometry/zev_layer_element_material.h"
#include "scene/geometry/zev_mesh.h"
#include "scene/geometry/zev_surface_material.h"
#include "scene/geometry/zev_texture.h"
#include "scene/model/zev_node.h"
#include "scene/model/zev_scene.h"

namespace program_test {

struct TexturedSquareNames {
    std::string node, mesh, material, texture, picture;
};

inline void AddTexturedSquare(ZevScene& scene, const TexturedSquareNames& names)
{
    ZevMesh* mesh = ZevMesh::Create(&scene, names.mesh.c_str());
    mesh->InitControlPoints(4);
    for (int p = 0; p < 4; ++p)
        mesh->SetControlPointAt(ZevVector4(p % 2, p / 2, 0, 1), p);
    mesh->BeginPolygon();
    for (int corner : {0, 1, 3, 2})
        mesh->AddPolygon(corner);
    mesh->EndPolygon();
    ZevLayerElementMaterial* element = mesh->CreateElementMaterial();
    element->SetMappingMode(ZevLayerElement::AllSame);
    element->SetReferenceMode(ZevLayerElement::IndexToDirect);
    element->GetIndexArray().Add(0);
    ZevNode* node = ZevNode::Create(&scene, names.node.c_str());
    node->SetNodeAttribute(mesh);
    scene.GetRootNode()->AddChild(node);
    ZevSurfaceLambert* material = ZevSurfaceLambert::Create(&scene, names.material.c_str());
    ZevFileTexture* texture = ZevFileTexture::Create(&scene, names.texture.c_str());
    texture->SetFileName(names.picture.c_str());
    texture->SetUseMaterial(ZevFileTexture::eModelMaterial);
    material->FindProperty("DiffuseColor").ConnectSrcObject(texture);
    node->AddMaterial(material);
}

}  // namespace program_test
