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
  while (amount > 0) {
    MaterialLayer& top = TopLayer();
    const float taken = std::min(amount, top.amount);
    removed.emplace_back(top.kind, taken);
    top.amount -= taken;
    amount -= taken;
  }
  return removed;
}

MaterialLayer& TerrainVertex::TopLayer() {
  for (MaterialLayer& layer : layers) {
    if (layer.amount > 0) return layer;
  }
  return layers.back();
}

const MaterialLayer& TerrainVertex::TopLayer() const { return const_cast<TerrainVertex*>(this)->TopLayer(); }

}  // namespace world
