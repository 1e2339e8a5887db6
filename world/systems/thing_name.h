#pragma once

#include <cstdint>
#include <string>

#include "world/model_component.h"

class RegionManager;

namespace world {

// What the player calls a thing drawn as `look`: the name of its model's
// file, in lower case as the game's own things are named ("stone",
// "stick"; a "pickaxe.zev" of one's own, "pickaxe"). A world's copy of a
// game model (a model of one's own laid so that it collides) is named by a
// number, which tells the player nothing: it goes by the game model it
// copies. Empty for any other model the world made (a thing built of
// others).
std::string ThingName(const Model& look);

// The name of the entity's thing (ThingName of its Model), read under a
// lock of its own; empty when it has no Model.
std::string ThingNameOf(RegionManager& regions, uint32_t entityId);

}  // namespace world
