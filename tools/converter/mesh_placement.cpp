#include "tools/converter/mesh_placement.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "platform/math/matrix.h"

using platform::math::float3;

namespace {

// Nearer than this, a small thing is still found beside the spot it lies at.
constexpr float kNearEnough = 1.0f;

bool IsFinite(float3 p) { return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z); }

// Metres to the centimetre, never "-0.00".
std::string Metres(float value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.2f", static_cast<double>(value));
  std::string shown = text;
  if (shown == "-0.00") shown = "0.00";
  return shown;
}

}  // namespace

float3 MeshPlacement::Size() const { return highest - lowest; }

float3 MeshPlacement::Middle() const { return (lowest + highest) * 0.5f; }

float MeshPlacement::DistanceFromOrigin() const {
  const float3 nearest = platform::math::Min(platform::math::Max(float3{0, 0, 0}, lowest), highest);
  return platform::math::Length(nearest);
}

bool MeshPlacement::FarFromOrigin() const {
  if (!hasMesh) return false;
  const float3 size = Size();
  return DistanceFromOrigin() > std::max({size.x, size.y, size.z, kNearEnough});
}

MeshPlacement PlacementOf(const geometry::CMF& model) {
  MeshPlacement placement;
  for (const geometry::LodGroup& group : model.GetLodGroups()) {
    for (const geometry::Mesh& mesh : group.GetMeshes()) {
      const platform::math::float4x4 transform = mesh.GetTransform();
      for (const auto& part : mesh.GetParts()) {
        if (!part) continue;
        for (const MeshVertex& vertex : part->vertices) {
          const float3 at = platform::math::TransformPoint(vertex.position, transform);
          // A damaged vertex says nothing of where the mesh lies.
          if (!IsFinite(at)) continue;
          if (!placement.hasMesh) {
            placement.lowest = placement.highest = at;
            placement.hasMesh = true;
          } else {
            placement.lowest = platform::math::Min(placement.lowest, at);
            placement.highest = platform::math::Max(placement.highest, at);
          }
        }
      }
    }
  }
  return placement;
}

std::string DescribePlacement(const std::string& modelName, const MeshPlacement& placement) {
  if (!placement.hasMesh) return "Model " + modelName + ": no mesh";
  const float3 size = placement.Size(), middle = placement.Middle();
  std::string line = "Model " + modelName + ": " + Metres(size.x) + " x " + Metres(size.y) + " x " + Metres(size.z) +
                     " m (x, y up, z), the middle of its mesh at x " + Metres(middle.x) + ", y " + Metres(middle.y) +
                     ", z " + Metres(middle.z) + " from its origin";
  if (placement.FarFromOrigin()) {
    line += ", its nearest point " + Metres(placement.DistanceFromOrigin()) +
            " m away: further than its size, so it is drawn apart from where the game places it";
  }
  return line;
}

std::string FarFromOriginNote(const MeshPlacement& placement) {
  if (!placement.FarFromOrigin()) return {};
  const float3 size = placement.Size(), middle = placement.Middle();
  return "its mesh lies " + Metres(placement.DistanceFromOrigin()) + " m from its origin (its middle at x " +
         Metres(middle.x) + ", y " + Metres(middle.y) + ", z " + Metres(middle.z) + "), further than its size (" +
         Metres(std::max({size.x, size.y, size.z})) +
         " m): the game lays a model by its origin, so it is drawn that far from where it lies. Move the mesh to "
         "its origin before converting";
}
