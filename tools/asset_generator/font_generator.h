#pragma once

#include <cstdint>
#include <filesystem>
#include <vector>

#include "platform/gfxkit/sprite_font_data.h"

namespace asset_generator {

// The printable characters of Windows-1252 as Unicode code points, ascending.
std::vector<std::uint32_t> PrintableWindows1252();

// Rasterises the characters of a TrueType font at a pixel size into one
// atlas; '?' is the default character. Throws std::runtime_error naming the
// font file.
platform::gfx::SpriteFontData RasteriseFont(const std::filesystem::path& ttf, int pixelSize);

}  // namespace asset_generator
