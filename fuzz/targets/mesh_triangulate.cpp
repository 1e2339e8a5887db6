// Writers triangulate the meshes they write: bytes become a mesh (points
// on a small grid or raw doubles, polygons of 0 to 12 corners whose
// indices reach past the points, edges as built or as raw polygon-vertex
// numbers) with elements of any mapping and reference mode whose arrays
// may be shorter than their mapping needs and whose indices point
// anywhere. Both triangulation methods run; each must give a mesh of whole
// triangles whose per-corner and per-polygon arrays fit the new counts.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "fuzz/support/byte_reader.h"
#include "fuzz/support/fuzz_input.h"
#include "fuzz/support/scene_manager.h"
#include "scene/geometry/zev_layer.h"
#include "scene/geometry/zev_mesh.h"
#include "scene/processing/converter/zev_geometry_converter.h"

namespace {

constexpr int kMaxPoints = 32;
constexpr int kMaxPolygons = 24;

using MeshByteReader = fuzz::ByteReader;

// An element's modes and array lengths from the bytes; index entries are
// small numbers or raw ints.
template <typename Element, typename Value>
void FillFuzzedElement(Element* element, MeshByteReader& reader, Value value) {
  if (!element) return;
  element->SetMappingMode(static_cast<ZevLayerElement::EMappingMode>(reader.Byte() % 6));
  element->SetReferenceMode(static_cast<ZevLayerElement::EReferenceMode>(reader.Byte() % 3));
  const int directCount = reader.Byte() % 64;
  for (int i = 0; i < directCount; ++i) element->GetDirectArray().Add(value);
  const int indexCount = reader.Byte() % 64;
  for (int i = 0; i < indexCount; ++i) {
    const uint8_t kind = reader.Byte();
    element->GetIndexArray().Add((kind & 1) ? reader.Int() : kind % 70 - 2);
  }
}

void CheckTriangulated(ZevMesh* mesh) {
  fuzz::Check(mesh != nullptr, "a triangulation gave no mesh");
  fuzz::Check(mesh->IsTriangleMesh(), "a polygon that is not a triangle");
  fuzz::Check(mesh->GetPolygonVertexCount() == 3 * mesh->GetPolygonCount(), "corners and triangles disagree");
  for (int i = 0; i < mesh->GetLayerCount(); ++i) {
    ZevLayerElement* elements[] = {mesh->GetLayer(i)->GetNormals(), mesh->GetLayer(i)->GetUVs(),
                                   mesh->GetLayer(i)->GetMaterials(), mesh->GetLayer(i)->GetSmoothing()};
    for (ZevLayerElement* element : elements) {
      if (!element) continue;
      const bool indexed = element->GetReferenceMode() != ZevLayerElement::Direct;
      ZevLayerElementArray* array = indexed ? element->IndexArrayOrNull() : element->DirectArrayOrNull();
      if (element->GetMappingMode() == ZevLayerElement::ByPolygonVertex)
        fuzz::Check(array->GetCount() == mesh->GetPolygonVertexCount(), "corner array off the corners");
    }
  }
  mesh->Destroy();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  MeshByteReader reader(data, size);
  ZevManager* manager = fuzz::SceneManager();
  const fuzz::InputObjects inputObjects;
  ZevMesh* mesh = ZevMesh::Create(manager, "fuzzed");
  const int pointCount = reader.Byte() % (kMaxPoints + 1);
  const uint8_t options = reader.Byte();
  mesh->InitControlPoints(pointCount);
  for (int i = 0; i < pointCount; ++i) {
    const uint8_t kind = reader.Byte();
    ZevVector4 point(static_cast<int8_t>(reader.Byte()) % 8, static_cast<int8_t>(reader.Byte()) % 8,
                     static_cast<int8_t>(reader.Byte()) % 4, 1.0);
    if (kind % 4 == 0) point = ZevVector4(reader.Double(), reader.Double(), reader.Double(), 1.0);
    mesh->SetControlPointAt(point, i);
  }
  const int polygonCount = reader.Byte() % (kMaxPolygons + 1);
  for (int p = 0; p < polygonCount; ++p) {
    const int corners = reader.Byte() % 13;
    mesh->BeginPolygon(-1, -1, -1, false);
    for (int c = 0; c < corners; ++c) mesh->AddPolygon(reader.Byte() % (pointCount + 2) - ((options & 8) ? 1 : 0));
    mesh->EndPolygon();
  }
  if (options & 1) {
    mesh->BuildMeshEdgeArray();
  } else if (options & 2) {
    const int edges = reader.Byte() % 40;
    mesh->SetMeshEdgeCount(edges);
    for (int e = 0; e < edges && mesh->GetMeshEdgeArray(); ++e)
      mesh->GetMeshEdgeArray()[e] = reader.Byte() % 80 - 4;
  }
  FillFuzzedElement(mesh->CreateElementNormal(), reader, ZevVector4(0, 0, 1, 0));
  FillFuzzedElement(mesh->CreateElementUV("uv"), reader, ZevVector2(0.5, 0.5));
  FillFuzzedElement(mesh->CreateElementMaterial(), reader, static_cast<void*>(nullptr));
  FillFuzzedElement(mesh->CreateElementSmoothing(), reader, 1);

  ZevGeometryConverter converter(manager);
  CheckTriangulated(converter.TriangulateMeshByProjection(mesh));
  CheckTriangulated(converter.TriangulateMeshByStrip(mesh));
  for (bool legacy : {false, true}) {
    ZevNodeAttribute* result = converter.TriangulateAttribute(mesh, false, legacy);
    if (result && result != mesh) CheckTriangulated(ZevMesh::Cast(result));
  }
  mesh->Destroy();
  return 0;
}
