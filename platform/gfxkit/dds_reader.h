#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "platform/gfx/device.h"

namespace platform::gfx {

// A 2-D image as RGBA8 rows, top row first, with its mip chain.
struct DecodedImage {
  int width = 0, height = 0;
  std::vector<std::vector<std::uint8_t>> levels;  // level i is max(1, width >> i) x max(1, height >> i)
};

// Reads a DDS file's bytes: uncompressed 16, 24 and 32-bit RGB(A) by channel
// masks, BC1, BC2 and BC3 (legacy codes or the extended header), decoded to
// RGBA8. Cube maps, volumes and arrays are refused. Every size is checked
// against the bytes present before anything is allocated. Errors are
// std::runtime_error("<name>: <reason>").
DecodedImage DecodeDDS(std::span<const std::uint8_t> bytes, const std::string& name);

// Decodes one 4x4 block into 16 RGBA8 pixels, row by row.
void DecodeBC1Block(const std::uint8_t* block, std::uint8_t* rgba, bool alwaysFourColours = false);
void DecodeBC2Block(const std::uint8_t* block, std::uint8_t* rgba);
void DecodeBC3Block(const std::uint8_t* block, std::uint8_t* rgba);

struct LoadedTexture {
  std::shared_ptr<ShaderResourceView> view;
  std::shared_ptr<Texture2D> resource;
};

// The texture of an image, for shaders.
LoadedTexture CreateTextureFromImage(Device& device, const DecodedImage& image);
// Reads, decodes and uploads a DDS file; errors name the file.
LoadedTexture CreateDDSTextureFromFile(Device& device, const std::filesystem::path& file);

}  // namespace platform::gfx
