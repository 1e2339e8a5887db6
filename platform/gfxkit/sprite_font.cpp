/*
 * Lays out UTF-16 text as boxes cut from a glyph atlas, then either draws or measures them. Both
 * constructors end in the one that takes data, which checks the atlas size, sorts the glyphs and
 * uploads the atlas as a texture. Character lookup is a binary search, so it depends on that sort.
 * Drawing and both measurements walk the text through the same pen loop and differ only in what
 * they do with each glyph, so a layout change made there reaches all three.
 */
#include "platform/gfxkit/sprite_font.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <utility>
#include <vector>

namespace platform::gfx {
namespace {

SpriteFontData ReadFile(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) throw std::runtime_error(file.string() + ": cannot open");
  // The extra parentheses around the first argument keep this from being parsed as a function
  // declaration. The stream buffer iterators take raw bytes, so whitespace is not skipped.
  std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) throw std::runtime_error(file.string() + ": cannot read");
  return ReadSpriteFontData(bytes, file.string());
}

// Blanks are never drawn and add no width, even if the atlas gives them a box, but the pen still
// moves past them.
bool IsBlank(char16_t character) {
  return character == u' ' || character == u'\t' || character == u'\u00A0';
}

// White texels whose alpha is the coverage, for straight-alpha blending.
std::shared_ptr<ShaderResourceView> MakeSheet(Device& device, const SpriteFontData& data) {
  std::vector<std::uint8_t> rgba(data.atlas.size() * 4);
  for (std::size_t i = 0; i < data.atlas.size(); ++i) {
    rgba[i * 4] = rgba[i * 4 + 1] = rgba[i * 4 + 2] = 255;
    rgba[i * 4 + 3] = data.atlas[i];
  }
  Texture2DDesc desc;
  desc.width = data.atlasWidth;
  desc.height = data.atlasHeight;
  desc.format = Format::R8G8B8A8_UNORM;
  desc.shaderResource = true;
  // Rows are tightly packed at four bytes per texel: an atlas 256 wide has rows of 1024 bytes.
  SubresourceData initial{rgba.data(), data.atlasWidth * 4};
  return device.CreateShaderResourceView(*device.CreateTexture2D(desc, &initial));
}

}  // namespace

SpriteFont::SpriteFont(Device& device, const std::filesystem::path& file) : SpriteFont(device, ReadFile(file)) {}

SpriteFont::SpriteFont(Device& device, SpriteFontData data) : data_(std::move(data)) {
  // The sign tests come first because a negative size would turn huge when cast; multiplying as
  // size_t keeps the product out of int range limits.
  if (data_.atlasWidth <= 0 || data_.atlasHeight <= 0 ||
      data_.atlas.size() != std::size_t(data_.atlasWidth) * std::size_t(data_.atlasHeight)) {
    throw std::invalid_argument("sprite font atlas size does not match its pixels");
  }
  // Data handed in directly may be in any order, while Lookup needs ascending characters.
  std::sort(data_.glyphs.begin(), data_.glyphs.end(),
            [](const Glyph& a, const Glyph& b) { return a.character < b.character; });
  // Reads data_, since the parameter has been moved from by now.
  sheet_ = MakeSheet(device, data_);
}

// The search stops at the first glyph not below the character, so equality must still be tested:
// with glyphs 65 and 67, looking for 66 stops at 67 and gives null. The result points into
// data_.glyphs.
const SpriteFont::Glyph* SpriteFont::Lookup(std::uint32_t character) const {
  auto found = std::lower_bound(data_.glyphs.begin(), data_.glyphs.end(), character,
                                [](const Glyph& glyph, std::uint32_t c) { return glyph.character < c; });
  return found != data_.glyphs.end() && found->character == character ? &*found : nullptr;
}

bool SpriteFont::ContainsCharacter(char16_t character) const { return Lookup(character) != nullptr; }

void SpriteFont::SetDefaultCharacter(char16_t character) {
  // Zero is let through without a glyph because FindGlyph reads it as "no fallback".
  if (character != 0 && !Lookup(character)) throw std::invalid_argument("the default character has no glyph");
  data_.defaultCharacter = character;
}

const SpriteFont::Glyph& SpriteFont::FindGlyph(char16_t character) const {
  if (const Glyph* glyph = Lookup(character)) return *glyph;
  if (data_.defaultCharacter != 0) {
    // The constructor does not check the default character, so this lookup can still come back
    // empty and end in the throw below.
    if (const Glyph* fallback = Lookup(data_.defaultCharacter)) return *fallback;
  }
  throw std::runtime_error("the font has no glyph for character " + std::to_string(unsigned(character)) +
                           " and no default character");
}

// The visitor gets the pen before the advance, and the character from the text rather than the
// glyph's own, so a blank shown by the fallback glyph still counts as blank. With advances of 8
// for A and 10 for B and a line spacing of 20, "AB\nA" visits (0,0), (8,0) and (0,20).
template <typename Visit>
void SpriteFont::ForEachGlyph(std::u16string_view text, Visit visit) const {
  float x = 0, y = 0;
  for (char16_t character : text) {
    if (character == u'\r') continue;
    if (character == u'\n') {
      x = 0;
      y += data_.lineSpacing;
      continue;
    }
    const Glyph& glyph = FindGlyph(character);
    visit(glyph, character, x, y);
    x += glyph.xAdvance;
  }
}

void SpriteFont::DrawString(SpriteBatch& batch, std::u16string_view text, math::float2 position, math::float4 color,
                            float rotation, math::float2 origin, math::float2 scale, SpriteEffects effects,
                            float layerDepth) const {
  ForEachGlyph(text, [&](const Glyph& glyph, char16_t character, float x, float y) {
    if (IsBlank(character) || glyph.subrect.right == glyph.subrect.left) return;
    // Each glyph turns about the string's origin, so the text stays in one piece.
    math::float2 glyphOrigin{origin.x - (x + glyph.xOffset), origin.y - (y + glyph.yOffset)};
    batch.Draw(sheet_, position, &glyph.subrect, color, rotation, glyphOrigin, scale, effects, layerDepth);
  });
}

math::float2 SpriteFont::MeasureString(std::u16string_view text) const {
  float width = 0, lastLineTop = -1;
  ForEachGlyph(text, [&](const Glyph& glyph, char16_t character, float x, float y) {
    // Set before the blank test so that a line of spaces still counts towards the height. A
    // newline alone visits nothing: at spacing 20, "A\n" is 20 high and "A\n " is 40.
    lastLineTop = y;
    if (IsBlank(character)) return;
    width = std::max(width, x + glyph.xOffset + float(glyph.subrect.right - glyph.subrect.left));
  });
  if (lastLineTop < 0) return {0, 0};
  return {width, lastLineTop + data_.lineSpacing};
}

Rect SpriteFont::MeasureDrawBounds(std::u16string_view text, math::float2 position) const {
  bool any = false;
  float left = 0, top = 0, right = 0, bottom = 0;
  ForEachGlyph(text, [&](const Glyph& glyph, char16_t character, float x, float y) {
    float width = float(glyph.subrect.right - glyph.subrect.left);
    float height = float(glyph.subrect.bottom - glyph.subrect.top);
    if (IsBlank(character) || width == 0 || height == 0) return;
    float l = position.x + x + glyph.xOffset, t = position.y + y + glyph.yOffset;
    // The first box sets the bounds outright; merging it with the initial zeros would stretch them
    // to (0,0).
    if (!any) {
      left = l, top = t, right = l + width, bottom = t + height;
      any = true;
      return;
    }
    left = std::min(left, l);
    top = std::min(top, t);
    right = std::max(right, l + width);
    bottom = std::max(bottom, t + height);
  });
  if (!any) return {};
  // Rounds outwards so partly covered pixels are included: 10.3 to 18.6 becomes 10 to 19.
  return {static_cast<int>(std::floor(left)), static_cast<int>(std::floor(top)), static_cast<int>(std::ceil(right)),
          static_cast<int>(std::ceil(bottom))};
}

}  // namespace platform::gfx
