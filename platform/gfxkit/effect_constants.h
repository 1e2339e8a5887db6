#pragma once

#include <cstdint>

#include "platform/math/matrix.h"
#include "platform/math/vector.h"

namespace platform::gfx {

// The bytes of the shaders' "Constants" block (std140). Matrices are stored
// as the game keeps them (row vectors, p * M); GLSL reads them column-major,
// so `M * v` in a shader gives the same result.
struct EffectConstants {
  math::float4x4 world;
  math::float4x4 worldViewProj;
  math::float4x4 worldInverseTranspose;
  math::float4 diffuseColor{1, 1, 1, 1};
  math::float4 emissiveColor{0, 0, 0, 0};
  math::float4 specularColor{1, 1, 1, 16};
  math::float4 ambientColor{0, 0, 0, 0};
  math::float4 eyePosition{0, 0, 0, 0};
  math::float4 lightDirection[3] = {};
  math::float4 lightDiffuseColor[3] = {};
  math::float4 lightSpecularColor[3] = {};
  std::int32_t flags[4] = {0, 0, 0, 0};  // textures on, vertex colour on, lighting on, unused
};

static_assert(sizeof(EffectConstants) == 432, "EffectConstants must match the std140 block");

}  // namespace platform::gfx
