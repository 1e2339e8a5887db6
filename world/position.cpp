/*
 * Builds an entity's world matrix from its stored transform, afresh on each call.
 */
#include "world/position.h"

namespace world {

platform::math::float4x4 Position::GetWorldMatrix() const {
  using platform::math::float4x4;
  const float4x4 r = float4x4::RotationQuaternion({rotation.x, rotation.y, rotation.z, rotation.w});
  float4x4 m;
  const float s[3] = {scale.x, scale.y, scale.z};
  for (int i = 0; i < 3; ++i) {
    // Scaling rows, not columns, stretches along the entity's own axes.
    for (int k = 0; k < 3; ++k) m.m[i][k] = s[i] * r.m[i][k];
    m.m[i][3] = 0;
  }
  m.SetRow(3, {position.x, position.y, position.z, 1});
  return m;
}

// A zero in scale makes the matrix singular, without an inverse.
platform::math::float4x4 Position::GetInverseWorldMatrix() const { return Inverse(GetWorldMatrix()); }

}  // namespace world
