#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>

#include "platform/gfxkit/dds_reader.h"

namespace platform::gfx {

// Decodes a picture file's bytes (JPEG, PNG, TGA or BMP, told apart by their
// content) to RGBA8 with a mip chain made by halving. Errors are
// std::runtime_error("<name>: <reason>").
DecodedImage DecodePicture(std::span<const std::uint8_t> bytes, const std::string& name);

// Reads and decodes a texture file: DDS for a ".dds" extension (any case),
// otherwise a picture. Errors name the file.
DecodedImage DecodeTextureFile(const std::filesystem::path& file);

// Reads, decodes and uploads a texture file of either kind; errors name the file.
LoadedTexture CreateTextureFromFile(Device& device, const std::filesystem::path& file);

// A texture name a material or the game gives: a relative path that stays
// in the folder it is joined to ("wood.DDS", "Textures/chair/bark.jpg").
bool IsTextureNameInsideFolder(std::string_view name);

}  // namespace platform::gfx
