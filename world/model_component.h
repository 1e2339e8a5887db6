#pragma once

#include <cstdint>
#include <type_traits>

#include "world/world_component.h"

namespace world {

// Which model asset draws the entity: stored raw, 12 bytes.
struct Model : WorldComponent {
  int32_t modelAssetId = 0;
  int32_t assetSource = 0;  // 0 game assets, 1 world assets

  Model() = default;
  Model(int32_t modelAssetId, int32_t assetSource) : modelAssetId(modelAssetId), assetSource(assetSource) {}
};

static_assert(sizeof(Model) == 12 && std::is_trivially_copyable_v<Model>);

}  // namespace world
