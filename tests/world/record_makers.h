#pragma once

#include <cstdint>

#include "world/collision_component.h"
#include "world/model_component.h"
#include "world/movement.h"
#include "world/position.h"

// Records stamped with their entity's id, as callers of AddComponent and
// CreateEntity make them.
namespace world_test {

inline world::Position PositionOf(uint32_t id, float x) {
  world::Position p({x, 0, 0}, {0, 0, 0, 1}, {1, 1, 1});
  p.id = id;
  return p;
}

inline world::Movement MovementOf(uint32_t id, float speed) {
  world::Movement m({speed, 0, 0}, {0, 0, 0});
  m.id = id;
  return m;
}

inline world::Model ModelOf(uint32_t id, int32_t asset) {
  world::Model m(asset, 0);
  m.id = id;
  return m;
}

inline world::Collision CollisionOf(uint32_t id, int32_t model) {
  world::Collision c(model, 0, 0.5f, true);
  c.id = id;
  return c;
}

}  // namespace world_test
