#pragma once

#include <cstdint>

#include "platform/math/vector.h"

// The game's vertex: the same 52 bytes in files, mesh parts and vertex buffers.
struct MeshVertex {
  platform::math::float3 position;
  platform::math::float3 normal;
  platform::math::float4 tangent;
  std::uint32_t color = 0;  // bytes R, G, B, A
  platform::math::float2 textureCoordinate;
};

static_assert(sizeof(MeshVertex) == 52, "MeshVertex is stored as 52 packed bytes");
static_assert(alignof(MeshVertex) == 4);

// R in the lowest byte, A in the highest.
constexpr std::uint32_t PackColor(std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a) {
  return std::uint32_t{r} | (std::uint32_t{g} << 8) | (std::uint32_t{b} << 16) | (std::uint32_t{a} << 24);
}

inline bool operator==(const MeshVertex& a, const MeshVertex& b) {
  return a.position == b.position && a.normal == b.normal && a.tangent == b.tangent && a.color == b.color &&
         a.textureCoordinate == b.textureCoordinate;
}
