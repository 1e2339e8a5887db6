#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "platform/gfx/pipeline.h"

namespace platform::gfx {

// The contents of a ".spritefont" file: glyphs cut from one coverage atlas.
//
// File layout, little-endian:
//   8 bytes  "SPRFONT1"
//   u32      glyph count G (at most 65536)
//   G x 32   glyph: u32 character (Unicode), i32 left, top, right, bottom of
//            its atlas rectangle, f32 xOffset, yOffset, xAdvance
//   f32      line spacing
//   u32      default character (0: none)
//   u32, u32 atlas width and height (1 to 4096 each)
//   W x H    atlas coverage, one byte per pixel, rows from the top
// Glyphs are in ascending character order. A glyph's box is drawn at
// (pen + xOffset, line top + yOffset); the pen then moves by xAdvance.
struct SpriteFontData {
  struct Glyph {
    std::uint32_t character = 0;
    Rect subrect;
    float xOffset = 0, yOffset = 0, xAdvance = 0;
  };
  std::vector<Glyph> glyphs;
  float lineSpacing = 0;
  std::uint32_t defaultCharacter = 0;
  int atlasWidth = 0, atlasHeight = 0;
  std::vector<std::uint8_t> atlas;
};

// Checks every count, size and rectangle against the bytes present before
// allocating; errors are std::runtime_error("<name>: <reason>").
SpriteFontData ReadSpriteFontData(std::span<const std::uint8_t> bytes, const std::string& name);
std::vector<std::uint8_t> WriteSpriteFontData(const SpriteFontData& font);

}  // namespace platform::gfx
