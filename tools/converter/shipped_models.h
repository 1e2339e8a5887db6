#pragma once

#include <optional>
#include <string_view>

// What the game's start-up weighs a player's model against: the shipped
// model of the same name that it takes the place of. A player's source
// usually overwrites the shipped one, so its measures are kept here.
struct ShippedModel {
  // In metres, as its source in data/Assets/Models converts.
  float longestSide = 0;
  // Whether it collides by volumes under a "collision" node; the shipped
  // models without any (seeds, leaves, the ocean, the aim marker) are never
  // laid as things to take or strike.
  bool hasVolumes = false;
};

// The shipped model of that name; nothing for a name the game does not
// ship or a shipped source without a mesh.
std::optional<ShippedModel> FindShippedModel(std::string_view modelName);
