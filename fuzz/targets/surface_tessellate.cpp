// Writers tessellate the surfaces of files: bytes become a patch (any of
// the type codes, valid or not, open or closed) or a NURBS surface (orders
// 0 to 5, counts below or above them, any form, knot vectors that repeat,
// decrease, hold non-finite values or fall short of their layout, weights
// of any sign, zero included), with shape targets of either size, which is
// tessellated at steps 1 to 4. The result must be null or a sound mesh: as
// many points as the mapping's destinations, all finite, triangles over
// valid points and UV indices inside the UV values. Counts stay below 12
// per direction to keep one run fast. A patch is also converted to a
// NURBS, which must tessellate to null or a sound mesh as well.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "fuzz/support/fuzz_input.h"
#include "fuzz/support/scene_manager.h"
#include "scene/geometry/zev_blend_shape.h"
#include "scene/geometry/zev_blend_shape_channel.h"
#include "scene/geometry/zev_layer.h"
#include "scene/geometry/zev_layer_element.h"
#include "scene/geometry/zev_mesh.h"
#include "scene/geometry/zev_nurbs_surface.h"
#include "scene/geometry/zev_patch.h"
#include "scene/geometry/zev_shape.h"
#include "scene/processing/converter/zev_geometry_converter.h"
#include "scene/processing/converter/zev_surface_tessellation.h"
#include "scene/processing/zev_weighted_mapping.h"

namespace {

class SurfaceBytes {
 public:
  SurfaceBytes(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  uint8_t Byte() { return position_ < size_ ? data_[position_++] : 0; }
  double RawDouble() {
    uint8_t bytes[8] = {};
    for (uint8_t& b : bytes) b = Byte();
    double value = 0.0;
    std::memcpy(&value, bytes, sizeof(value));
    return value;
  }
  // Mostly small grid values; a marker byte asks for raw bits.
  double Value() {
    const uint8_t b = Byte();
    return b == 0xFF ? RawDouble() : static_cast<int>(b % 16) - 4;
  }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t position_ = 0;
};

void FillPoints(ZevGeometryBase& geometry, SurfaceBytes& bytes) {
  ZevVector4* points = geometry.GetControlPoints();
  for (int k = 0; k < geometry.GetControlPointsCount(); ++k) {
    const double x = bytes.Value(), y = bytes.Value(), z = bytes.Value();
    const uint8_t w = bytes.Byte();
    points[k] = ZevVector4(x, y, z, w == 0xFF ? bytes.RawDouble() : (w % 5) - 1.0);
  }
}

// Knots rise by 0 to 3 per step, with raw values where the bytes ask.
void FillKnots(double* knots, int count, SurfaceBytes& bytes) {
  double knot = 0.0;
  for (int k = 0; knots && k < count; ++k) {
    const uint8_t b = bytes.Byte();
    knot = b == 0xFF ? bytes.RawDouble() : knot + (b % 4);
    knots[k] = knot;
  }
}

ZevGeometry* MakeSurface(ZevManager* manager, SurfaceBytes& bytes) {
  const uint8_t kind = bytes.Byte();
  const int uCount = bytes.Byte() % 12;
  const int vCount = bytes.Byte() % 12;
  const int uKind = bytes.Byte() % 6;
  const int vKind = bytes.Byte() % 6;
  const uint8_t flags = bytes.Byte();
  const uint8_t steps = bytes.Byte();
  const int uStep = 1 + (steps & 3);
  const int vStep = 1 + ((steps >> 2) & 3);
  if (kind % 2 == 0) {
    ZevPatch* patch = ZevPatch::Create(manager, "patch");
    patch->InitControlPoints(uCount, static_cast<ZevPatch::EType>(uKind), vCount,
                             static_cast<ZevPatch::EType>(vKind));
    patch->SetStep(uStep, vStep);
    patch->SetClosed(flags & 1, flags & 2);
    FillPoints(*patch, bytes);
    return patch;
  }
  ZevNurbs* nurbs = ZevNurbs::Create(manager, "nurbs");
  nurbs->SetOrder(uKind, vKind);
  nurbs->InitControlPoints(uCount, static_cast<ZevNurbs::EType>(flags % 3), vCount,
                           static_cast<ZevNurbs::EType>((flags / 3) % 3));
  // Orders raised after the knots were sized leave them short.
  if (flags & 0x80) nurbs->SetOrder(uKind + 1, vKind + 1);
  nurbs->SetStep(uStep, vStep);
  FillKnots(nurbs->GetUKnotVector(), nurbs->GetUKnotStoredCount(), bytes);
  FillKnots(nurbs->GetVKnotVector(), nurbs->GetVKnotStoredCount(), bytes);
  FillPoints(*nurbs, bytes);
  return nurbs;
}

// One blend shape with one target, of the surface's size or not.
void AddShapeTarget(ZevManager* manager, ZevGeometry& surface, SurfaceBytes& bytes) {
  const uint8_t b = bytes.Byte();
  if (!(b & 1)) return;
  ZevBlendShape* blendShape = ZevBlendShape::Create(manager, "blend");
  ZevBlendShapeChannel* channel = ZevBlendShapeChannel::Create(manager, "channel");
  ZevShape* shape = ZevShape::Create(manager, "target");
  shape->InitControlPoints(b & 2 ? surface.GetControlPointsCount() : (b >> 2) % 8);
  FillPoints(*shape, bytes);
  surface.AddDeformer(blendShape);
  blendShape->AddBlendShapeChannel(channel);
  channel->AddTargetShape(shape);
}

void CheckSoundMesh(ZevMesh& mesh, const ZevWeightedMapping& mapping) {
  const int points = mesh.GetControlPointsCount();
  fuzz::Check(points > 0 && points == mapping.GetElementCount(ZevWeightedMapping::eDestination),
              "mesh points and mapping destinations differ");
  for (int k = 0; k < points; ++k) {
    const ZevVector4 p = mesh.GetControlPointAt(k);
    fuzz::Check(std::isfinite(p[0]) && std::isfinite(p[1]) && std::isfinite(p[2]), "a mesh point is not finite");
  }
  for (int p = 0; p < mesh.GetPolygonCount(); ++p) {
    fuzz::Check(mesh.GetPolygonSize(p) == 3, "a polygon is not a triangle");
    for (int c = 0; c < 3; ++c) {
      const int v = mesh.GetPolygonVertex(p, c);
      fuzz::Check(v >= 0 && v < points, "a corner points past the mesh points");
    }
  }
  ZevLayerElementUV* uv = mesh.GetLayer(0) ? mesh.GetLayer(0)->GetUVs(ZevLayerElement::TextureDiffuse) : nullptr;
  if (mesh.GetPolygonCount() == 0) return;
  fuzz::Check(uv != nullptr, "triangles without UVs");
  auto& indices = uv->GetIndexArray();
  const int values = uv->GetDirectArray().GetCount();
  fuzz::Check(indices.GetCount() == mesh.GetPolygonVertexCount(), "UV indices do not match the corners");
  for (int k = 0; k < indices.GetCount(); ++k) {
    const int index = indices.GetAt(k);
    fuzz::Check(index >= 0 && index < values, "a UV index points past the UVs");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  ZevManager* manager = fuzz::SceneManager();
  const fuzz::InputObjects inputObjects;
  SurfaceBytes bytes(data, size);
  ZevGeometry* surface = MakeSurface(manager, bytes);
  AddShapeTarget(manager, *surface, bytes);
  ZevGeometryConverter converter(manager);
  ZevWeightedMapping mapping(0, 0);
  ZevMesh* mesh = TessellateSurfaceGrid(converter, surface, 1, true, mapping);
  if (mesh) {
    CheckSoundMesh(*mesh, mapping);
    mesh->Destroy(true);
  }
  // A patch converted to a NURBS must tessellate the same way: null or sound.
  if (surface->GetAttributeType() == ZevNodeAttribute::ePatch) {
    if (ZevNurbs* nurbs = converter.MakeNurbsFromPatch(static_cast<ZevPatch*>(surface))) {
      ZevWeightedMapping nurbsMapping(0, 0);
      if (ZevMesh* converted = TessellateSurfaceGrid(converter, nurbs, 1, true, nurbsMapping)) {
        CheckSoundMesh(*converted, nurbsMapping);
        converted->Destroy(true);
      }
      nurbs->Destroy(true);
    }
  }
  surface->Destroy(true);
  return 0;
}
