// Sprite font bytes from outside: reading either yields a font whose glyphs lie
// inside its atlas or throws std::runtime_error; a font that reads writes back
// to the same bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <stdexcept>
#include <vector>

#include "platform/gfxkit/sprite_font_data.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  try {
    platform::gfx::SpriteFontData font =
        platform::gfx::ReadSpriteFontData(std::span<const uint8_t>(data, size), "fuzz.spritefont");
    if (font.atlas.size() != std::size_t(font.atlasWidth) * std::size_t(font.atlasHeight)) std::abort();
    for (const auto& glyph : font.glyphs) {
      if (glyph.subrect.right > font.atlasWidth || glyph.subrect.bottom > font.atlasHeight) std::abort();
    }
    std::vector<uint8_t> written = platform::gfx::WriteSpriteFontData(font);
    if (written != std::vector<uint8_t>(data, data + size)) std::abort();
  } catch (const std::runtime_error&) {
  }
  return 0;
}
