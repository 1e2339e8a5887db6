#pragma once

#include <cstdint>
#include <stdexcept>

#include "core/event_bus.h"
#include "core/event_ids.h"
#include "world/agent.h"
#include "world/component_view.h"
#include "world/player_component.h"
#include "world/position.h"
#include "world/region_manager.h"
#include "world/world.h"

namespace bench_support {

// Moves the player of a loaded world to the middle of its map, off the
// region corners (so the load range decides the loaded square), and
// announces the position so that the regions around it load.
inline void MovePlayerToTheMiddle(World& world) {
  RegionManager& regions = *world.GetRegionManager();
  const float half = static_cast<float>(regions.width) / 2.0f;
  const platform::math::float3 middle{half + 20, 40, half + 20};
  const uint64_t mask = regions.typeTable.Bit<world::Position>() | regions.typeTable.Bit<world::Player>() |
                        regions.typeTable.Bit<world::Agent>();
  uint32_t player = 0;
  {
    ComponentView<world::Position, world::Player, world::Agent> players(mask, regions.GetAllRegions());
    regions.CollectView(players, 0, false);
    for (auto& found : players) {
      found.Get<world::Position>().position = middle;
      // A new player looks nowhere until the mouse first moves, and the
      // frame then draws nothing: this one has looked along a diagonal.
      found.Get<world::Agent>().forward = platform::math::Normalize(platform::math::float3{1, -0.2f, 1});
      player = found.Get<world::Position>().id;
    }
  }
  if (player == 0) throw std::runtime_error("the generated world has no player");
  regions.ChangeRegion(player, middle);
  EventBus::Raise<float, float>(event_id::PlayerPosition, middle.x, middle.z);
}

}  // namespace bench_support
