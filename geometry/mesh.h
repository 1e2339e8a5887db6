#pragma once

#include <istream>
#include <memory>
#include <ostream>
#include <vector>

#include "core/serialization.h"
#include "geometry/mesh_part.h"
#include "platform/math/matrix.h"

namespace geometry {

// Mesh parts placed by one transform (row vectors: p' = p x M). Copies
// share their parts.
class Mesh : public ISerialization {
 public:
  Mesh() = default;

  void AddPart(std::shared_ptr<MeshPart> part) { parts.push_back(std::move(part)); }
  std::vector<std::shared_ptr<MeshPart>>& GetParts() { return parts; }
  const std::vector<std::shared_ptr<MeshPart>>& GetParts() const { return parts; }

  platform::math::float4x4 GetTransform() const { return transform; }
  void SetTransform(const platform::math::float4x4& m) { transform = m; }
  // `m` applies after the mesh's own transform.
  void ApplyTransform(const platform::math::float4x4& m);

  // Splits every part by the plane, given in model space; the outputs take
  // this mesh's transform and the parts that received vertices. True when
  // both got a part; false, with nothing added, for a transform that
  // cannot be inverted.
  bool Split(Mesh& first, Mesh& second, platform::math::float3 point, platform::math::float3 normal) const;

  // Transform (16 floats, row by row), part count, parts; each part read is a new one.
  void Read(std::istream& in) override;
  void Write(std::ostream& out) const override;

 private:
  std::vector<std::shared_ptr<MeshPart>> parts;
  platform::math::float4x4 transform;
};

}  // namespace geometry
