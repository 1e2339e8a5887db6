#pragma once

#include <string>
#include <vector>

// The effects made at start-up: a pixel stage "<name>.frag" of the game's
// asset folder with the textures "<texture>.DDS" in slots 0, 1 ...
struct PresetEffect {
  std::string name;
  std::vector<std::string> textures;
};

const std::vector<PresetEffect>& PresetEffects();
