/*
 * Renders a fixed set of Windows-1252 characters through FreeType and packs them into one
 * single-channel atlas. Each glyph is first copied into a bitmap of its own, since the atlas size
 * is known only once all glyph sizes are. Packing then finds a place for each, and a last pass
 * copies the pixels and records the metrics. Bitmaps, places and glyphs keep the same order, so
 * one index serves all three.
 */
#include "tools/asset_generator/font_generator.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <memory>
#include <stdexcept>
#include <string>

namespace asset_generator {
namespace {

// 0x80 to 0x9F of Windows-1252; 0 where the code page leaves a byte undefined.
constexpr std::uint32_t kHighControls[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

constexpr int kPadding = 1;

// Must be declared before the Face that uses it: destruction runs in reverse, and FreeType needs
// the face released while its library is alive.
struct Library {
  FT_Library handle = nullptr;
  Library() {
    if (FT_Init_FreeType(&handle) != 0) throw std::runtime_error("cannot start FreeType");
  }
  ~Library() { FT_Done_FreeType(handle); }
};

struct Face {
  FT_Face handle = nullptr;
  Face(FT_Library library, const std::filesystem::path& file) {
    if (FT_New_Face(library, file.c_str(), 0, &handle) != 0) throw std::runtime_error(file.string() + ": cannot load the font");
  }
  ~Face() { FT_Done_Face(handle); }
};

struct Bitmap {
  std::uint32_t character;
  int width, height, left, top, advance;
  std::vector<std::uint8_t> coverage;
};

}  // namespace

std::vector<std::uint32_t> PrintableWindows1252() {
  std::vector<std::uint32_t> characters;
  for (std::uint32_t c = 0x20; c <= 0x7E; ++c) characters.push_back(c);
  for (std::uint32_t c : kHighControls) {
    if (c != 0) characters.push_back(c);
  }
  for (std::uint32_t c = 0xA0; c <= 0xFF; ++c) characters.push_back(c);
  // The remapped characters arrive out of order: byte 0x80 becomes 0x20AC while 0xA0 stays 0xA0,
  // so only the sort makes the list ascending.
  std::sort(characters.begin(), characters.end());
  return characters;
}

platform::gfx::SpriteFontData RasteriseFont(const std::filesystem::path& ttf, int pixelSize) {
  Library library;
  Face face(library.handle, ttf);
  if (FT_Set_Pixel_Sizes(face.handle, 0, static_cast<FT_UInt>(pixelSize)) != 0) {
    throw std::runtime_error(ttf.string() + ": cannot use size " + std::to_string(pixelSize));
  }
  // FreeType metrics count 64ths of a pixel, hence the shift by 6.
  int ascender = static_cast<int>(face.handle->size->metrics.ascender >> 6);
  std::vector<Bitmap> bitmaps;
  for (std::uint32_t character : PrintableWindows1252()) {
    if (FT_Load_Char(face.handle, character, FT_LOAD_RENDER | FT_LOAD_TARGET_NORMAL) != 0) {
      throw std::runtime_error(ttf.string() + ": cannot render character " + std::to_string(character));
    }
    FT_GlyphSlot slot = face.handle->glyph;
    // Adding 32 rounds the advance to the nearest pixel: 620 is 9.69 pixels and gives 652 >> 6 =
    // 10.
    Bitmap bitmap{character,
                  static_cast<int>(slot->bitmap.width),
                  static_cast<int>(slot->bitmap.rows),
                  slot->bitmap_left,
                  slot->bitmap_top,
                  static_cast<int>((slot->advance.x + 32) >> 6),
                  {}};
    for (int row = 0; row < bitmap.height; ++row) {
      // Rows lie pitch bytes apart, which can exceed the width, and the next FT_Load_Char
      // overwrites this slot, so the pixels are copied out now.
      const std::uint8_t* line = slot->bitmap.buffer + row * slot->bitmap.pitch;
      bitmap.coverage.insert(bitmap.coverage.end(), line, line + bitmap.width);
    }
    bitmaps.push_back(std::move(bitmap));
  }

  // Shelf packing, rows in character order, into the narrowest power-of-two
  // width that keeps the atlas no taller than it is wide.
  int width = 64;
  int height = 0;
  std::vector<platform::gfx::Rect> places;
  for (;; width *= 2) {
    places.clear();
    int x = kPadding, y = kPadding, rowHeight = 0;
    for (const Bitmap& bitmap : bitmaps) {
      // The padding on the right counts too: at width 64 and x = 50 a glyph 13 wide ends exactly
      // at 64 and stays, one 14 wide starts a new row.
      if (x + bitmap.width + kPadding > width) {
        x = kPadding;
        y += rowHeight + kPadding;
        rowHeight = 0;
      }
      places.push_back({x, y, x + bitmap.width, y + bitmap.height});
      x += bitmap.width + kPadding;
      rowHeight = std::max(rowHeight, bitmap.height);
    }
    height = y + rowHeight + kPadding;
    if (height <= width) break;
  }

  platform::gfx::SpriteFontData font;
  font.atlasWidth = width;
  font.atlasHeight = height;
  font.atlas.assign(std::size_t(width) * height, 0);
  font.lineSpacing = static_cast<float>(face.handle->size->metrics.height >> 6);
  font.defaultCharacter = '?';
  for (std::size_t i = 0; i < bitmaps.size(); ++i) {
    const Bitmap& bitmap = bitmaps[i];
    const platform::gfx::Rect& place = places[i];
    for (int row = 0; row < bitmap.height; ++row) {
      std::copy_n(bitmap.coverage.data() + std::size_t(row) * bitmap.width, bitmap.width,
                  font.atlas.data() + std::size_t(place.top + row) * width + place.left);
    }
    // FreeType measures the bitmap's top upwards from the baseline; the subtraction turns it into
    // a distance down from the ascender line, so 15 and 12 give 3.
    font.glyphs.push_back({bitmap.character, place, static_cast<float>(bitmap.left),
                           static_cast<float>(ascender - bitmap.top), static_cast<float>(bitmap.advance)});
  }
  return font;
}

}  // namespace asset_generator
