#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string_view>

#include "platform/gfx/device.h"
#include "platform/gfxkit/sprite_batch.h"
#include "platform/gfxkit/sprite_font_data.h"
#include "platform/math/vector.h"

namespace platform::gfx {

// Text drawn from a glyph atlas. Text is UTF-16; '\n' starts a new line and
// '\r' is skipped. A character without a glyph is drawn as the default
// character; without one it is an error.
class SpriteFont {
 public:
  using Glyph = SpriteFontData::Glyph;

  // Reads a ".spritefont" file; errors are std::runtime_error naming the file.
  SpriteFont(Device& device, const std::filesystem::path& file);
  SpriteFont(Device& device, SpriteFontData data);

  void DrawString(SpriteBatch& batch, std::u16string_view text, math::float2 position,
                  math::float4 color = {1, 1, 1, 1}, float rotation = 0, math::float2 origin = {0, 0},
                  math::float2 scale = {1, 1}, SpriteEffects effects = SpriteEffects_None,
                  float layerDepth = 0) const;
  // Width: the right edge of the last visible glyph of the widest line, so
  // trailing spaces do not count; height: the lines times the line spacing.
  math::float2 MeasureString(std::u16string_view text) const;
  // The pixels the visible glyphs cover when drawn at `position`; all zero
  // for text without visible glyphs.
  Rect MeasureDrawBounds(std::u16string_view text, math::float2 position) const;

  float GetLineSpacing() const { return data_.lineSpacing; }
  void SetLineSpacing(float spacing) { data_.lineSpacing = spacing; }
  char16_t GetDefaultCharacter() const { return static_cast<char16_t>(data_.defaultCharacter); }
  // Throws std::invalid_argument when the character has no glyph.
  void SetDefaultCharacter(char16_t character);
  bool ContainsCharacter(char16_t character) const;
  // The glyph, or the default character's; throws std::runtime_error without either.
  const Glyph& FindGlyph(char16_t character) const;

  const std::shared_ptr<ShaderResourceView>& GetSpriteSheet() const { return sheet_; }

 private:
  // Calls visit(glyph, x, y) for every character, x and y the pen position.
  template <typename Visit>
  void ForEachGlyph(std::u16string_view text, Visit visit) const;
  const Glyph* Lookup(std::uint32_t character) const;

  SpriteFontData data_;
  std::shared_ptr<ShaderResourceView> sheet_;
};

}  // namespace platform::gfx
