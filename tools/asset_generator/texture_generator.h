#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace asset_generator {

// An RGBA8 image, rows from the top.
struct Image {
  int width = 0, height = 0;
  std::vector<std::uint8_t> rgba;
};

// The preset textures the game loads at start-up and the GUI's "mask", by
// name: "dirt", "grass", "stone", "snow", "water", "wood", "test", "mask".
const std::vector<std::string>& PresetTextureNames();
Image MakePresetTexture(const std::string& name);

// The box-filtered mip chain down to 1x1, the image first.
std::vector<Image> MipChain(const Image& image);
// An uncompressed 32-bit DDS file of the chain.
std::vector<std::uint8_t> EncodeDDS(const std::vector<Image>& chain);
// A BC1 DDS file of the chain, each 4x4 block in its average colour: exact
// for blocks of one colour that 5:6:5 bits represent.
std::vector<std::uint8_t> EncodeFlatBlocksBC1(const std::vector<Image>& chain);

}  // namespace asset_generator
