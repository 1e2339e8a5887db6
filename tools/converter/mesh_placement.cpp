#include "tools/converter/mesh_placement.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "platform/math/matrix.h"

using platform::math::float3;

namespace {

// Nearer than this, a small thing is still found beside the spot it lies at.
constexpr float kNearEnough = 1.0f;
// Beyond this many times (or below its inverse) the size of the model it
// replaces, a thing is nothing a player can handle as that thing.
constexpr float kSizeFactor = 10.0f;

// The option that keeps a 3DS file's units one to one, as the README gives it.
constexpr char kKeepThreeDsUnits[] = "--opt 'Import|AdvOptGrp|FileFormat|Max_3ds|Rescaling=false'";

bool IsFinite(float3 p) { return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z); }

std::string Fixed(double value, const char* format) {
  char text[48];
  std::snprintf(text, sizeof text, format, value);
  std::string shown = text;
  if (shown.rfind("-0", 0) == 0 && shown.find_first_not_of("-0.") == std::string::npos) shown.erase(0, 1);
  return shown;
}

// Metres to the centimetre, never "-0.00".
std::string Metres(float value) { return Fixed(static_cast<double>(value), "%.2f"); }

float MiddleDistance(const MeshPlacement& placement) { return platform::math::Length(placement.Middle()); }

std::string MiddleText(const MeshPlacement& placement) {
  const float3 middle = placement.Middle();
  return "x " + Metres(middle.x) + ", y " + Metres(middle.y) + ", z " + Metres(middle.z);
}

// A factor near the limit keeps a decimal, so that it never reads as ten.
std::string Factor(double factor) { return Fixed(factor, factor < 20.0 ? "%.1f" : "%.0f"); }

// A mesh whose points all lie at one spot: no factor of any size fits it.
bool HasNoSize(const MeshPlacement& placement) { return placement.hasMesh && !(placement.LongestSide() > 0.0f); }

// "140 times" for a larger one, "1/18 of" for a smaller one.
std::string TimesText(float times) {
  if (times >= 1.0f) return Factor(static_cast<double>(times)) + " times";
  return "1/" + Factor(1.0 / static_cast<double>(times)) + " of";
}

}  // namespace

float3 MeshPlacement::Size() const { return highest - lowest; }

float MeshPlacement::LongestSide() const {
  const float3 size = Size();
  return std::max({size.x, size.y, size.z});
}

float3 MeshPlacement::Middle() const { return (lowest + highest) * 0.5f; }

float MeshPlacement::DistanceFromOrigin() const {
  const float3 nearest = platform::math::Min(platform::math::Max(float3{0, 0, 0}, lowest), highest);
  return platform::math::Length(nearest);
}

bool MeshPlacement::FarFromOrigin() const {
  if (!hasMesh) return false;
  return MiddleDistance(*this) > platform::math::Length(Size()) * 0.5f + kNearEnough;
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

std::optional<float> TimesShippedSize(const std::optional<ShippedModel>& shipped, const MeshPlacement& placement) {
  if (!placement.hasMesh || !shipped || !(shipped->longestSide > 0.0f)) return std::nullopt;
  return placement.LongestSide() / shipped->longestSide;
}

bool SizeFarFromShipped(const std::optional<ShippedModel>& shipped, const MeshPlacement& placement) {
  const std::optional<float> times = TimesShippedSize(shipped, placement);
  return times && (*times > kSizeFactor || *times < 1.0f / kSizeFactor);
}

std::string DescribePlacement(const std::string& modelName, const MeshPlacement& placement,
                              const std::optional<ShippedModel>& shipped) {
  if (!placement.hasMesh) return "Model " + modelName + ": no mesh";
  const float3 size = placement.Size();
  std::string line = "Model " + modelName + ": " + Metres(size.x) + " x " + Metres(size.y) + " x " + Metres(size.z) +
                     " m (x, y up, z), the middle of its mesh at " + MiddleText(placement) + " from its origin";
  if (placement.FarFromOrigin()) {
    line += ", " + Metres(MiddleDistance(placement)) +
            " m away: its mesh does not hold its origin, so it is drawn apart from where the game places it";
  }
  if (SizeFarFromShipped(shipped, placement)) {
    const std::string own = "the game's own " + modelName + " (" + Metres(shipped->longestSide) + " m long)";
    if (HasNoSize(placement)) line += ", of no size (all its points at one spot), unlike " + own;
    else line += ", " + TimesText(*TimesShippedSize(shipped, placement)) + " the size of " + own;
  }
  return line;
}

std::string PlacementNote(const std::string& modelName, const MeshPlacement& placement,
                          const std::optional<ShippedModel>& shipped, bool fromThreeDsFile) {
  std::string note;
  if (placement.FarFromOrigin()) {
    note = "the game lays a model by its origin (its point 0, 0, 0), but the middle of this one's mesh is " +
           Metres(MiddleDistance(placement)) + " m from it (at " + MiddleText(placement) +
           "), so it is drawn that far from where the game lays it or a player lets it go, and collides and is "
           "picked up there. Move the mesh onto its origin in your modelling program, resting on it, and convert it "
           "again";
  }
  if (SizeFarFromShipped(shipped, placement)) {
    const std::string own = "the game's own " + modelName + " it replaces";
    note += note.empty() ? "it" : ". It";
    if (HasNoSize(placement)) {
      note += " has no size: all the points of its mesh lie at one spot, where " + own + " is " +
              Metres(shipped->longestSide) + " m long. Give it about that size in your modelling program";
      return note;
    }
    const float times = *TimesShippedSize(shipped, placement);
    note += " is " + Metres(placement.LongestSide()) + " m long, " + TimesText(times) + " the size of " + own + " (" +
            Metres(shipped->longestSide) + " m). Scale it to about that size in your modelling program";
    // A 3DS file's units are read as inches, 2.54 of the game's metres
    // each: the commonest reason for a model from one far too large.
    if (times > 1.0f && fromThreeDsFile) {
      note += std::string(" (a 3DS file's units become 2.54 m each: zevconvert ") + kKeepThreeDsUnits +
              " keeps them one metre each)";
    }
  }
  return note;
}
