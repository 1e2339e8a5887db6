#include "world/terrain_vertex.h"

#include <algorithm>
#include <cmath>

namespace world {

void TerrainVertex::AddMaterial(const MaterialLayer& layer) {
  for (MaterialLayer& held : layers) {
    if (held.kind == layer.kind) held.amount += layer.amount;
  }
  height += layer.amount;
}

std::vector<MaterialLayer> TerrainVertex::RemoveMaterial(float amount) {
  height -= amount;
  std::vector<MaterialLayer> removed;
  // An endless amount would turn the endless stone into NaN.
  if (!std::isfinite(amount)) return removed;
  // Each layer once, top down, as repeated TopLayer picks would: the removal
  // ends with the material present, whatever a damaged map put into the
  // layers (a finite or empty stone layer, NaN).
  for (MaterialLayer& layer : layers) {
    if (!(amount > 0)) break;
    if (!(layer.amount > 0)) continue;
    const float taken = std::min(amount, layer.amount);
    removed.emplace_back(layer.kind, taken);
    layer.amount -= taken;
    amount -= taken;
  }
  return removed;
}

bool TerrainVertex::HoldsOnlyFiniteValues() const {
  for (size_t i = 0; i + 1 < layers.size(); ++i) {
    if (!std::isfinite(layers[i].amount)) return false;
  }
  const float stone = layers.back().amount;
  return (std::isfinite(stone) || stone > 0) && std::isfinite(height) && std::isfinite(waterDepth);
}

MaterialLayer& TerrainVertex::TopLayer() {
  for (MaterialLayer& layer : layers) {
    if (layer.amount > 0) return layer;
  }
  return layers.back();
}

const MaterialLayer& TerrainVertex::TopLayer() const { return const_cast<TerrainVertex*>(this)->TopLayer(); }

}  // namespace world
