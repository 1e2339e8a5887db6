/*
 * Builds the scene meshes for drawn parts, collision hulls and collision spheres. Each starts from
 * control points and ends up with a material element on layer 0 that points all polygons at the
 * node's first material. Drawn parts also get normals and texture coordinates on that same layer.
 * The meshes are created in the scene but attached to no node; the caller does that.
 */
#include "tools/model_sources/scene_meshes.h"

#include <stdexcept>

#include "scene/geometry/zev_layer.h"
#include "scene/geometry/zev_layer_element.h"
#include "scene/geometry/zev_layer_element_material.h"
#include "scene/geometry/zev_mesh.h"
#include "scene/model/zev_scene.h"

namespace model_sources {

namespace {

using LayerElement = ZevLayerElement;

// Creates the layer on first use only, so normals, texture coordinates and materials all land on
// layer 0 whichever is set first.
ZevLayer* FirstMeshLayer(ZevMesh& mesh) {
  if (mesh.GetLayerCount() == 0) mesh.CreateLayer();
  return mesh.GetLayer(0);
}

// Every polygon takes the node's first material.
void GiveOneMaterial(ZevMesh& mesh) {
  ZevLayerElementMaterial* materials = ZevLayerElementMaterial::Create(&mesh, "");
  materials->SetMappingMode(LayerElement::AllSame);
  materials->SetReferenceMode(LayerElement::IndexToDirect);
  // One entry is enough for the whole mesh under AllSame; 0 is the place of the node's first
  // material.
  materials->GetIndexArray().Add(0);
  FirstMeshLayer(mesh)->SetMaterials(materials);
}

ZevVector4 ScenePoint(const platform::math::float3& p) { return ZevVector4(p.x, p.y, p.z, 0.0); }

}  // namespace

ZevMesh* AddPartMesh(ZevScene& scene, const geometry::MeshPart& part, const std::string& name) {
  // Both checks run before the mesh is created, so a refused part leaves no mesh in the scene. No
  // indices at all passes and gives a mesh without polygons.
  if (part.indices.size() % 3 != 0)
    throw std::invalid_argument("mesh " + name + ": " + std::to_string(part.indices.size()) +
                                " indices are not whole triangles");
  for (const std::uint16_t index : part.indices) {
    if (index >= part.vertices.size())
      throw std::invalid_argument("mesh " + name + ": index " + std::to_string(index) + " is past its " +
                                  std::to_string(part.vertices.size()) + " vertices");
  }
  ZevMesh* mesh = ZevMesh::Create(&scene, name.c_str());
  const int count = static_cast<int>(part.vertices.size());
  mesh->InitControlPoints(count);
  for (int i = 0; i < count; ++i) mesh->SetControlPointAt(ScenePoint(part.vertices[i].position), i);

  ZevLayer* layer = FirstMeshLayer(*mesh);
  ZevLayerElementNormal* normals = ZevLayerElementNormal::Create(mesh, "");
  normals->SetMappingMode(LayerElement::ByPolygonVertex);
  normals->SetReferenceMode(LayerElement::Direct);
  layer->SetNormals(normals);
  ZevLayerElementUV* uvs = ZevLayerElementUV::Create(mesh, "map1");
  uvs->SetMappingMode(LayerElement::ByPolygonVertex);
  uvs->SetReferenceMode(LayerElement::IndexToDirect);
  // One entry per vertex, in vertex order, so a vertex number serves as control point index and
  // texture coordinate index alike. A v of 0.25 is stored as -0.25.
  for (const MeshVertex& vertex : part.vertices)
    uvs->GetDirectArray().Add(ZevVector2(vertex.textureCoordinate.x, -vertex.textureCoordinate.y));
  layer->SetUVs(uvs, LayerElement::TextureDiffuse);
  GiveOneMaterial(*mesh);

  for (std::size_t first = 0; first < part.indices.size(); first += 3) {
    mesh->BeginPolygon();
    // Compares first and decrements after, so the unsigned counter also works for the triangle at
    // 0. With first = 3 it visits 5, 4, 3: indices 7, 8, 9 become the polygon 9, 8, 7.
    for (std::size_t corner = first + 3; corner-- > first;) {
      const int vertex = part.indices[corner];
      mesh->AddPolygon(vertex, vertex);
      const platform::math::float3& n = part.vertices[vertex].normal;
      // Direct normals by polygon vertex are matched by order alone, so each must be added in step
      // with its corner. Two triangles sharing an edge have four vertices but six normals.
      normals->GetDirectArray().Add(ZevVector4(n.x, n.y, n.z, 0.0));
    }
    mesh->EndPolygon();
  }
  return mesh;
}

ZevMesh* AddPointMesh(ZevScene& scene, const std::vector<platform::math::float3>& points, const std::string& name) {
  ZevMesh* mesh = ZevMesh::Create(&scene, name.c_str());
  mesh->InitControlPoints(static_cast<int>(points.size()));
  for (std::size_t i = 0; i < points.size(); ++i) mesh->SetControlPointAt(ScenePoint(points[i]), static_cast<int>(i));
  GiveOneMaterial(*mesh);
  return mesh;
}

ZevMesh* AddUnitSphereMesh(ZevScene& scene, const std::string& name) {
  ZevMesh* mesh = ZevMesh::Create(&scene, name.c_str());
  // Each axis has its positive tip at the even index and its negative tip next to it; the loops
  // below rely on this order.
  const ZevVector4 tips[] = {{1, 0, 0, 0}, {-1, 0, 0, 0}, {0, 1, 0, 0}, {0, -1, 0, 0}, {0, 0, 1, 0}, {0, 0, -1, 0}};
  mesh->InitControlPoints(6);
  for (int i = 0; i < 6; ++i) mesh->SetControlPointAt(tips[i], i);
  // One face per octant, wound outwards.
  for (const int x : {0, 1}) {
    for (const int y : {2, 3}) {
      for (const int z : {4, 5}) {
        // Going x, y, z winds outwards when an odd number of the tips are positive, and each
        // mirrored axis turns that round. Tips 0, 2, 4 (three positive) keep the order; 1, 2, 4
        // (two positive) become 1, 4, 2.
        const bool outwards = ((x == 0) + (y == 2) + (z == 4)) % 2 == 1;
        const int corners[] = {x, outwards ? y : z, outwards ? z : y};
        mesh->BeginPolygon();
        for (const int corner : corners) mesh->AddPolygon(corner);
        mesh->EndPolygon();
      }
    }
  }
  GiveOneMaterial(*mesh);
  return mesh;
}

}  // namespace model_sources
