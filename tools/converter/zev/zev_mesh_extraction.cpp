/*
 * Turns one scene mesh into the parts of a geometry::Mesh and picks the material those parts
 * carry. The polygons are first cut into spans, whose corner and index totals size each part
 * before the corner reader and the fan writer fill it. Counting, reading and index writing must
 * walk the polygons in the same order and skip negative sizes alike, or the indices would name the
 * wrong corners. One working vertex runs through all spans, so they have to be read in ascending
 * order.
 */
#include <algorithm>
#include <cstdint>
#include <memory>
#include <set>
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
#include "tools/converter/zev/zev_mesh_corners.h"
#include "tools/converter/zev/zev_mesh_material.h"
#include "tools/converter/zev/zev_model_converter.h"

namespace {

// The polygons [first, end) that go into one mesh part, and what they fill.
struct MeshPartSpan {
  int first = 0;
  int end = 0;
  std::size_t corners = 0;
  std::size_t indices = 0;
};

// The mesh's polygons cut into parts between polygons, each within what
// 16-bit indices reach. Throws for a polygon too large for any part.
std::vector<MeshPartSpan> MeshPartSpans(ZevMesh* mesh) {
  // Starting with one empty span means a mesh without polygons still yields one empty part.
  std::vector<MeshPartSpan> spans(1);
  const int polygons = mesh->GetPolygonCount();
  for (int i = 0; i < polygons; ++i) {
    const int n = mesh->GetPolygonSize(i);
    if (n < 0) continue;
    const std::size_t corners = static_cast<std::size_t>(n);
    if (corners > geometry::MeshPart::kMaxVertices) {
      throw std::length_error("mesh \"" + std::string(mesh->GetName()) + "\" has a polygon of " + std::to_string(n) +
                              " corners, more than one mesh part can index");
    }
    // A polygon that exactly fills the span stays in it; only one that would pass the limit opens
    // a new span, starting at itself. The first polygon never does, since its size was checked
    // against the same limit above.
    if (spans.back().corners + corners > geometry::MeshPart::kMaxVertices) spans.push_back({i, i, 0, 0});
    MeshPartSpan& span = spans.back();
    span.end = i + 1;
    span.corners += corners;
    // A fan over n corners has n - 2 triangles, so a pentagon adds 9 indices. Smaller polygons add
    // none though their corners still count as vertices, and the test also keeps the unsigned
    // subtraction from wrapping.
    if (corners >= 3) span.indices += 3 * (corners - 2);
  }
  return spans;
}

// Each polygon of the span as a fan of reversed triangles over its corners.
void WriteFanIndices(ZevMesh* mesh, const MeshPartSpan& span, std::uint16_t* out) {
  // Indices are local to the part, so the base restarts at 0 for each span.
  std::size_t base = 0;
  for (int i = span.first; i < span.end; ++i) {
    const int n = mesh->GetPolygonSize(i);
    if (n < 0) continue;
    // A quad whose corners start at base 4 gives (6, 5, 4) and (7, 6, 4).
    for (int j = 1; j < n - 1; ++j) {
      *out++ = static_cast<std::uint16_t>(base + j + 1);
      *out++ = static_cast<std::uint16_t>(base + j);
      *out++ = static_cast<std::uint16_t>(base);
    }
    // Points and lines move the base too, because their corners were stored as vertices.
    base += static_cast<std::size_t>(n);
  }
}

}  // namespace

std::size_t MaterialsOfPolygons(ZevMesh* mesh) {
  ZevNode* node = mesh->GetNode(0);
  ZevLayerElementMaterial* element = mesh->GetElementMaterial(0);
  if (!node || !element) return 0;
  // Mapped by polygon, the array has an entry per polygon; in any other mode only its first entry
  // counts.
  const int count = element->GetMappingMode() == ZevLayerElement::ByPolygon
                        ? std::min(element->GetIndexArray().GetCount(), mesh->GetPolygonCount())
                        : std::min(element->GetIndexArray().GetCount(), 1);
  // Materials are told apart by pointer: indices 0, 1, 2 with the same material at 0 and 2 count
  // as two.
  std::set<ZevSurfaceMaterial*> used;
  for (int i = 0; i < count; ++i) {
    if (ZevSurfaceMaterial* material = node->GetMaterial(element->GetIndexArray().GetAt(i))) used.insert(material);
  }
  return used.size();
}

ZevSurfaceMaterial* MaterialOfFirstPolygon(ZevMesh* mesh) { return MaterialOfFirstPolygon(mesh, mesh->GetNode(0)); }

ZevSurfaceMaterial* MaterialOfFirstPolygon(ZevMesh* mesh, ZevNode* node) {
  ZevLayerElementMaterial* element = mesh->GetElementMaterial(0);
  if (!node || !element) return nullptr;
  const int index = element->GetIndexArray().GetAt(0);
  return node->GetMaterial(index);
}

geometry::Mesh ZevModelConverter::ExtractMesh(geometry::CMF& model, ZevMesh* mesh) {
  return ExtractMesh(model, mesh, mesh->GetNode(0));
}

geometry::Mesh ZevModelConverter::ExtractMesh(geometry::CMF& model, ZevMesh* mesh, ZevNode* node) {
  geometry::Mesh result;
  std::vector<std::shared_ptr<geometry::MeshPart>> parts{std::make_shared<geometry::MeshPart>()};
  MeshVertex working{};

  // The node's place does not change while one mesh is read.
  const ZevAffineMatrix m = node ? node->EvaluateGlobalTransform(ZevTime(ZevTime::kInfinite), ZevNode::kSourcePivot,
                                                                 false, false)
                                 : ZevAffineMatrix();

  // Every part's storage is sized once and written in place.
  ZevMeshCornerReader corners(mesh, m);
  // The span list is never empty and the first span takes the part made above, so parts and spans
  // pair up one to one.
  bool first = true;
  for (const MeshPartSpan& span : MeshPartSpans(mesh)) {
    if (!first) parts.push_back(std::make_shared<geometry::MeshPart>());
    first = false;
    geometry::MeshPart& part = *parts.back();
    part.vertices.reserve(span.corners);
    corners.Read(span.first, span.end, part.vertices, working);
    // The fan writer stores through a bare pointer without a bounds check, so the size must be set
    // first and match its count exactly.
    part.indices.resize(span.indices);
    WriteFanIndices(mesh, span, part.indices.data());
  }

  if (ZevSurfaceMaterial* material = MaterialOfFirstPolygon(mesh, node)) {
    const ZevProperty isAlpha = material->FindProperty("isalpha", false);
    // A material without the property counts as opaque.
    const bool alpha = isAlpha.IsValid() && isAlpha.Get<bool>();
    for (const auto& part : parts) {
      part->materialName = material->GetName();
      if (alpha) part->alpha = true;
    }
    // The flag is only ever raised here, so an opaque mesh does not undo what an earlier
    // transparent one set.
    if (alpha) model.SetFlag(true);
  }
  for (auto& part : parts) result.AddPart(std::move(part));
  return result;
}
