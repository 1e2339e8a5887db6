#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <vector>

#include "platform/math/matrix.h"
#include "platform/math/vector.h"

namespace world {
class Region;
}

// One model instance to draw.
struct RenderInstance {
  RenderInstance(std::int32_t entityId, platform::math::float3 position, const platform::math::float4x4& world,
                 std::int32_t modelAssetId, std::int32_t source)
      : entityId(entityId), modelAssetId(modelAssetId), source(source), position(position), world(world) {}

  std::int32_t entityId;
  std::int32_t modelAssetId;
  std::int32_t source;  // 0 the game's assets, 1 the world's
  platform::math::float3 position;  // the key of every distance sort and test
  platform::math::float4x4 world;
};

// A region's instances: all of them, and again those whose model has
// transparent parts.
struct RenderInstanceLists {
  std::vector<RenderInstance> all;
  std::vector<RenderInstance> transparent;

  void Append(const RenderInstanceLists& other);
  // Keeps the capacity for the next frame.
  void Clear();
};

// Both ordered by the region pointer's value.
using RegionInstanceMap = std::map<std::shared_ptr<world::Region>, RenderInstanceLists>;
using VisibleRegionSet = std::set<std::shared_ptr<world::Region>>;
