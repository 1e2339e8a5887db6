#pragma once

// Scenes built in code for the converter's tests, and the ZEV 7 writer that
// stores them as source files.

#include <initializer_list>
#include <string>
#include <vector>

#include "scene/core/zev_data_type.h"
#include "scene/core/zev_manager.h"
#include "scene/core/zev_property.h"
#include "scene/core/zev_property_flags.h"
#include "scene/core/zev_status.h"
#include "scene/formats/zev7/zev7_file_writer.h"
#include "scene/geometry/zev_layer.h"
#include "scene/geometry/zev_layer_element.h"
#include "scene/geometry/zev_layer_element_material.h"
#include "scene/geometry/zev_lod_group.h"
#include "scene/geometry/zev_mesh.h"
#include "scene/geometry/zev_surface_material.h"
#include "scene/geometry/zev_texture.h"
#include "scene/model/zev_node.h"
#include "scene/model/zev_scene.h"

namespace converter_test {

// The corners of the box from (-1, -1, -1) to (1, 1, 1).
inline const std::vector<ZevVector4> kBox{{-1, -1, -1, 1}, {1, -1, -1, 1}, {-1, 1, -1, 1}, {1, 1, -1, 1},
                                          {-1, -1, 1, 1},  {1, -1, 1, 1},  {-1, 1, 1, 1},  {1, 1, 1, 1}};

// A manager with one scene; both go when it does.
class TestScene {
 public:
  TestScene() : manager(ZevManager::Create()), scene(ZevScene::Create(manager, "test")) {}
  ~TestScene() { manager->Destroy(); }
  TestScene(const TestScene&) = delete;
  TestScene& operator=(const TestScene&) = delete;

  ZevNode* Root() const { return scene->GetRootNode(); }

  ZevNode* AddNode(ZevNode* parent, const std::string& name) {
    ZevNode* node = ZevNode::Create(scene, name.c_str());
    parent->AddChild(node);
    return node;
  }

  // A mesh on a new node: the points, then each polygon's corners.
  ZevMesh* AddMesh(ZevNode* parent, const std::string& name, const std::vector<ZevVector4>& points,
                   const std::vector<std::vector<int>>& polygons) {
    ZevNode* node = AddNode(parent, name);
    ZevMesh* mesh = ZevMesh::Create(scene, (name + "_mesh").c_str());
    mesh->InitControlPoints(static_cast<int>(points.size()));
    for (std::size_t i = 0; i < points.size(); ++i) mesh->SetControlPointAt(points[i], static_cast<int>(i));
    for (const std::vector<int>& polygon : polygons) {
      mesh->BeginPolygon();
      for (int corner : polygon) mesh->AddPolygon(corner);
      mesh->EndPolygon();
    }
    node->SetNodeAttribute(mesh);
    return mesh;
  }

  ZevMesh* AddTriangle(ZevNode* parent, const std::string& name) {
    return AddMesh(parent, name, {{0, 0, 0, 1}, {1, 0, 0, 1}, {0, 1, 0, 1}}, {{0, 1, 2}});
  }

  // One UV per polygon corner, mapped "ByPolygonVertex" with "IndexToDirect".
  static void AddUVs(ZevMesh* mesh, const std::vector<ZevVector2>& uvs) {
    if (mesh->GetLayerCount() == 0) mesh->CreateLayer();
    ZevLayerElementUV* element = ZevLayerElementUV::Create(mesh, "map1");
    element->SetMappingMode(ZevLayerElement::ByPolygonVertex);
    element->SetReferenceMode(ZevLayerElement::IndexToDirect);
    for (std::size_t i = 0; i < uvs.size(); ++i) {
      element->GetDirectArray().Add(uvs[i]);
      element->GetIndexArray().Add(static_cast<int>(i));
    }
    mesh->GetLayer(0)->SetUVs(element, ZevLayerElement::TextureDiffuse);
  }

  // One normal per polygon corner.
  static void AddNormals(ZevMesh* mesh, const std::vector<ZevVector4>& normals) {
    if (mesh->GetLayerCount() == 0) mesh->CreateLayer();
    ZevLayerElementNormal* element = ZevLayerElementNormal::Create(mesh, "");
    element->SetMappingMode(ZevLayerElement::ByPolygonVertex);
    element->SetReferenceMode(ZevLayerElement::Direct);
    for (const ZevVector4& normal : normals) element->GetDirectArray().Add(normal);
    mesh->GetLayer(0)->SetNormals(element);
  }

  // The material on the mesh's node, used by every polygon.
  static void AddMaterial(ZevMesh* mesh, ZevSurfaceMaterial* material) {
    ZevNode* node = mesh->GetNode(0);
    const int index = node->AddMaterial(material);
    if (mesh->GetLayerCount() == 0) mesh->CreateLayer();
    ZevLayerElementMaterial* element = ZevLayerElementMaterial::Create(mesh, "");
    element->SetMappingMode(ZevLayerElement::AllSame);
    element->SetReferenceMode(ZevLayerElement::IndexToDirect);
    element->GetIndexArray().Add(index);
    mesh->GetLayer(0)->SetMaterials(element);
  }

  static ZevProperty AddUserProperty(ZevObject* object, ZevBuiltInDataType type, const char* name) {
    ZevProperty property = ZevProperty::Create(object, ZevGetBuiltInDataType(type), name, "", false);
    property.ModifyFlag(ZevPropertyFlags::kUserDefined, true);
    return property;
  }

  // Writes the scene with the ZEV 7 writer (binary, or ASCII); true on success.
  bool Save(const std::string& path, bool binary = true) {
    ZevStatus status;
    bool wrote = false;
    bool closed = false;
    {
      Zev7FileWriter writer(*manager, nullptr, binary ? 1 : 0, 0, status);
      writer.SetFileExportVersion(ZevString("ZEV201900"));
      wrote = writer.FileCreate(path.c_str()) && writer.Write(scene);
      closed = writer.FileClose();
    }
    status.Clear();
    return wrote && closed;
  }

  ZevManager* manager;
  ZevScene* scene;
};


// A model source of one quad with UVs whose material, a Lambert named
// `material` of the colour, takes the file at `texture` (an absolute path;
// none when empty) as its diffuse texture; its collision volume is the
// hull of a box, so the game can lay it on the ground. Binary unless asked
// for ASCII.
inline bool WriteTexturedQuad(const std::string& path, const std::string& material, ZevDouble3 colour,
                              const std::string& texture, bool binary = true) {
  TestScene test;
  ZevMesh* quad = test.AddMesh(test.Root(), "quad", {{0, 0, 0, 1}, {1, 0, 0, 1}, {1, 1, 0, 1}, {0, 1, 0, 1}},
                               {{0, 1, 2, 3}});
  TestScene::AddNormals(quad, {{0, 0, 1, 0}, {0, 0, 1, 0}, {0, 0, 1, 0}, {0, 0, 1, 0}});
  TestScene::AddUVs(quad, {{0, 0}, {1, 0}, {1, 1}, {0, 1}});
  ZevSurfaceLambert* surface = ZevSurfaceLambert::Create(test.scene, material.c_str());
  surface->Diffuse.Set(colour);
  if (!texture.empty()) {
    ZevFileTexture* file = ZevFileTexture::Create(test.scene, (material + "_map").c_str());
    file->SetFileName(texture.c_str());
    surface->Diffuse.ConnectSrcObject(file);
  }
  TestScene::AddMaterial(quad, surface);
  test.AddMesh(test.AddNode(test.Root(), "collision"), "hull", kBox, {{0, 1, 3, 2}});
  return test.Save(path, binary);
}

// A model source of one box `length` long along z and 0.2 across, resting
// on its origin, without a material or collision volumes.
inline bool WriteBareBox(const std::string& path, double length) {
  TestScene test;
  ZevMesh* box = test.AddMesh(test.Root(), "box", kBox,
                              {{0, 1, 3, 2}, {4, 6, 7, 5}, {0, 4, 5, 1}, {2, 3, 7, 6}, {0, 2, 6, 4}, {1, 5, 7, 3}});
  box->GetNode(0)->LclScaling.Set(ZevDouble3(0.1, 0.1, length / 2));
  box->GetNode(0)->LclTranslation.Set(ZevDouble3(0, 0.1, 0));
  return test.Save(path);
}

// The committed sample source tests/data/converter/rock.zev (written by this
// in ASCII form): a level-of-detail group "rock" of three levels (thresholds
// 10 and 50, the last unlimited) holding a quad with normals and UVs and two
// triangles, each placed at (1, 2.5, 0), with a Phong "granite" and a Lambert
// "moss"; and a "collision" node with a cylinder (scale 3) and a box hull.
inline bool WriteRockScene(const std::string& path, bool binary) {
  TestScene test;
  ZevNode* group = test.AddNode(test.Root(), "rock");
  ZevLODGroup* lod = ZevLODGroup::Create(test.scene, "rockLod");
  group->SetNodeAttribute(lod);
  lod->AddThreshold(ZevDistance(10.0f, "cm"));
  lod->AddThreshold(ZevDistance(50.0f, "cm"));
  ZevSurfacePhong* granite = ZevSurfacePhong::Create(test.scene, "granite");
  granite->Diffuse.Set(ZevDouble3(0.5, 0.25, 0.125));
  granite->Ambient.Set(ZevDouble3(0.2, 0.2, 0.2));
  granite->Specular.Set(ZevDouble3(1, 1, 1));
  granite->Shininess.Set(20.0);
  ZevSurfaceLambert* moss = ZevSurfaceLambert::Create(test.scene, "moss");
  moss->Diffuse.Set(ZevDouble3(0.1, 0.6, 0.2));
  for (int i = 0; i < 3; ++i) {
    ZevNode* level = test.AddNode(group, "level" + std::to_string(i));
    ZevMesh* mesh = i == 0 ? test.AddMesh(level, "quad", {{0, 0, 0, 1}, {1, 0, 0, 1}, {1, 1, 0, 1}, {0, 1, 0, 1}}, {{0, 1, 2, 3}})
                           : test.AddTriangle(level, "tri" + std::to_string(i));
    mesh->GetNode(0)->LclTranslation.Set(ZevDouble3(1, 2.5, 0));
    if (i == 0) {
      TestScene::AddNormals(mesh, {{0, 0, 1, 0}, {0, 0, 1, 0}, {0, 0, 1, 0}, {0, 0, 1, 0}});
      TestScene::AddUVs(mesh, {{0, 0}, {1, 0}, {1, 1}, {0.25, 0.75}});
    }
    TestScene::AddMaterial(mesh, i == 2 ? static_cast<ZevSurfaceMaterial*>(moss) : granite);
  }
  ZevNode* collision = test.AddNode(test.Root(), "collision");
  ZevMesh* pillar = test.AddMesh(collision, "pillar", kBox, {{0, 1, 3, 2}});
  pillar->GetNode(0)->LclScaling.Set(ZevDouble3(3, 3, 3));
  TestScene::AddUserProperty(pillar->GetNode(0), ZevBuiltInDataType::Integer, "PolyType").Set(0);
  test.AddMesh(collision, "box", kBox, {{0, 1, 3, 2}});
  return test.Save(path, binary);
}

}  // namespace converter_test
