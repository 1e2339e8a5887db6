#include "tools/converter/shipped_models.h"

#include <algorithm>
#include <array>
#include <utility>

namespace {

// Kept true by a test that converts every shipped source.
constexpr std::array<std::pair<std::string_view, ShippedModel>, 25> kShippedModels{{
    {"Dirt", {0.14f, true}},
    {"Stone", {0.12f, true}},
    {"StoneNode", {0.98f, true}},
    {"agent", {1.14f, true}},
    {"airborn_seed", {0.38f, false}},
    {"basket", {0.40f, true}},
    {"campfire", {0.97f, true}},
    {"charcoal_stick", {0.15f, true}},
    {"clay_pot", {0.28f, true}},
    {"coal_lump", {0.10f, true}},
    {"fire_pit", {0.97f, true}},
    {"hanging_seed", {0.39f, false}},
    {"iron_ore_lump", {0.11f, true}},
    {"large_leaf", {0.35f, false}},
    {"limestone_block", {0.20f, true}},
    {"log", {0.60f, true}},
    {"needles", {0.32f, false}},
    {"ocean", {4096.0f, false}},
    {"pickaxe", {0.91f, true}},
    {"poly_plane", {0.10f, false}},
    {"rock", {1.00f, false}},
    {"small_leaves", {0.23f, false}},
    {"sphere", {1.00f, true}},
    {"stick", {0.90f, true}},
    {"tuber_seed", {0.42f, false}},
}};

}  // namespace

std::optional<ShippedModel> FindShippedModel(std::string_view modelName) {
  const auto found = std::find_if(kShippedModels.begin(), kShippedModels.end(),
                                  [&](const auto& entry) { return entry.first == modelName; });
  if (found == kShippedModels.end()) return std::nullopt;
  return found->second;
}
