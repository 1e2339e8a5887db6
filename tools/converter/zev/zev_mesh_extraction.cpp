#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

#include "scene/core/zev_affine_matrix.h"
#include "scene/core/zev_property.h"
#include "scene/core/zev_time.h"
#include "scene/geometry/zev_layer_element.h"
#include "scene/geometry/zev_layer_element_material.h"
#include "scene/geometry/zev_mesh.h"
#include "scene/geometry/zev_surface_material.h"
#include "scene/model/zev_node.h"
#include "tools/converter/zev/zev_mesh_material.h"
#include "tools/converter/zev/zev_model_converter.h"

namespace {

using platform::math::float3;

// The normal through the block of `m` only, as a unit vector (NaN for an
// infinite length, zero for a zero one).
float3 TransformedUnitNormal(const ZevAffineMatrix& m, const ZevVector4& normal) {
  const ZevVector4 tip = m.TransformPoint(normal);
  const ZevVector4 origin = m.TransformPoint(ZevVector4(0.0, 0.0, 0.0, 0.0));
  const float x = static_cast<float>(tip[0] - origin[0]);
  const float y = static_cast<float>(tip[1] - origin[1]);
  const float z = static_cast<float>(tip[2] - origin[2]);
  const float length = std::sqrt(x * x + y * y + z * z);
  if (std::isinf(length)) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    return {nan, nan, nan};
  }
  if (length == 0.0f) return {0.0f, 0.0f, 0.0f};
  return {x / length, y / length, z / length};
}

// The UV elements a corner's texture coordinate can come from, in element order.
std::vector<ZevLayerElementUV*> PolygonVertexUVElements(ZevMesh* mesh) {
  std::vector<ZevLayerElementUV*> elements;
  const int count = mesh->GetElementUVCount();
  for (int k = 0; k < count; ++k) {
    ZevLayerElementUV* element = mesh->GetElementUV(k);
    if (!element || element->GetMappingMode() != ZevLayerElement::ByPolygonVertex) continue;
    const auto reference = element->GetReferenceMode();
    if (reference == ZevLayerElement::Direct || reference == ZevLayerElement::IndexToDirect) {
      elements.push_back(element);
    }
  }
  return elements;
}

}  // namespace

ZevSurfaceMaterial* MaterialOfFirstPolygon(ZevMesh* mesh) {
  ZevNode* node = mesh->GetNode(0);
  ZevLayerElementMaterial* element = mesh->GetElementMaterial(0);
  if (!node || !element) return nullptr;
  const int index = element->GetIndexArray().GetAt(0);
  return node->GetMaterial(index);
}

geometry::Mesh ZevModelConverter::ExtractMesh(geometry::CMF& model, ZevMesh* mesh) {
  geometry::Mesh result;
  std::vector<std::shared_ptr<geometry::MeshPart>> parts{std::make_shared<geometry::MeshPart>()};
  MeshVertex working{};

  // The node's place does not change while one mesh is read.
  ZevNode* node = mesh->GetNode(0);
  const ZevAffineMatrix m = node ? node->EvaluateGlobalTransform(ZevTime(ZevTime::kInfinite), ZevNode::kSourcePivot,
                                                                 false, false)
                                 : ZevAffineMatrix();
  const std::vector<ZevLayerElementUV*> uvElements = PolygonVertexUVElements(mesh);

  std::size_t base = 0;
  const int polygons = mesh->GetPolygonCount();
  for (int i = 0; i < polygons; ++i) {
    const int n = mesh->GetPolygonSize(i);
    if (n < 0) continue;
    const std::size_t corners = static_cast<std::size_t>(n);
    if (corners > geometry::MeshPart::kMaxVertices) {
      throw std::length_error("mesh \"" + std::string(mesh->GetName()) + "\" has a polygon of " + std::to_string(n) +
                              " corners, more than one mesh part can index");
    }
    // 16-bit indices reach only so far: the mesh goes on in a further part.
    if (parts.back()->vertices.size() + corners > geometry::MeshPart::kMaxVertices) {
      parts.push_back(std::make_shared<geometry::MeshPart>());
      base = 0;
    }
    geometry::MeshPart& part = *parts.back();
    for (int j = 0; j < n; ++j) {
      const ZevVector4 point = mesh->GetControlPointAt(mesh->GetPolygonVertex(i, j));
      const ZevVector4 placed = m.TransformPoint(point);
      working.position = {static_cast<float>(placed[0]), static_cast<float>(placed[1]),
                          static_cast<float>(placed[2])};

      ZevVector4 normal;
      if (mesh->GetPolygonVertexNormal(i, j, normal)) working.normal = TransformedUnitNormal(m, normal);

      if (!uvElements.empty()) {
        const int index = mesh->GetTextureUVIndex(i, j);
        for (ZevLayerElementUV* element : uvElements) {
          const ZevVector2 uv = element->GetDirectArray().GetAt(index);
          working.textureCoordinate = {static_cast<float>(uv[0]), -static_cast<float>(uv[1])};
        }
      }

      part.vertices.push_back(working);
      if (j > 0 && j < n - 1) {
        part.indices.push_back(static_cast<std::uint16_t>(base + j + 1));
        part.indices.push_back(static_cast<std::uint16_t>(base + j));
        part.indices.push_back(static_cast<std::uint16_t>(base));
      }
    }
    base += corners;
  }

  if (ZevSurfaceMaterial* material = MaterialOfFirstPolygon(mesh)) {
    const ZevProperty isAlpha = material->FindProperty("isalpha", false);
    const bool alpha = isAlpha.IsValid() && isAlpha.Get<bool>();
    for (const auto& part : parts) {
      part->materialName = material->GetName();
      if (alpha) part->alpha = true;
    }
    if (alpha) model.SetFlag(true);
  }
  for (auto& part : parts) result.AddPart(std::move(part));
  return result;
}
