/*
 * Converts sprite fonts between their binary file form and SpriteFontData. Reading goes through a
 * cursor that checks the remaining length before it advances and puts the data's name in each
 * error. Glyph rectangles can be checked only after the whole file is read, because the atlas size
 * follows the glyph table. The writer emits the same fields in the same order, so a layout change
 * has to be made in both functions.
 */
#include "platform/gfxkit/sprite_font_data.h"

#include <cmath>
#include <cstring>
#include <stdexcept>

namespace platform::gfx {
namespace {

constexpr char kSpriteFontMagic[8] = {'S', 'P', 'R', 'F', 'O', 'N', 'T', '1'};
// Eight fields of four bytes: the character, four rectangle edges, two offsets and the advance. It
// has to match what the glyph loop reads.
constexpr std::size_t kGlyphBytes = 32;
constexpr std::uint32_t kMaxGlyphs = 65536;
constexpr int kMaxAtlasExtent = 4096;

// Keeps a reference to the name, so the string must outlive the cursor. offset_ moves only after
// Need succeeds and so never passes the end, which keeps the unsigned subtractions from wrapping.
class Cursor {
 public:
  Cursor(std::span<const std::uint8_t> bytes, const std::string& name) : bytes_(bytes), name_(name) {}

  [[noreturn]] void Fail(const std::string& reason) const { throw std::runtime_error(name_ + ": " + reason); }

  void Need(std::size_t count, const char* what) const {
    // Compares with what is left instead of adding count to offset_, a sum that could overflow.
    if (bytes_.size() - offset_ < count) Fail(std::string("End of file in ") + what);
  }
  std::uint32_t U32() {
    Need(4, "a number");
    std::uint32_t value = 0;
    // Goes from the highest byte down, so the result does not depend on the host's byte order: 01
    // 02 00 00 gives 513.
    for (int i = 3; i >= 0; --i) value = (value << 8) | bytes_[offset_ + i];
    offset_ += 4;
    return value;
  }
  std::int32_t I32() { return static_cast<std::int32_t>(U32()); }
  float F32(const char* what) {
    std::uint32_t bits = U32();
    float value;
    std::memcpy(&value, &bits, 4);
    // A NaN or infinity would otherwise spread through the pen position to every later glyph on
    // the line.
    if (!std::isfinite(value)) Fail(std::string(what) + " is not a finite number");
    return value;
  }
  // Returns a view into the caller's bytes, not a copy.
  std::span<const std::uint8_t> Take(std::size_t count, const char* what) {
    Need(count, what);
    auto taken = bytes_.subspan(offset_, count);
    offset_ += count;
    return taken;
  }
  std::size_t Remaining() const { return bytes_.size() - offset_; }

 private:
  std::span<const std::uint8_t> bytes_;
  const std::string& name_;
  std::size_t offset_ = 0;
};

void PutU32(std::vector<std::uint8_t>& out, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

void PutF32(std::vector<std::uint8_t>& out, float value) {
  std::uint32_t bits;
  std::memcpy(&bits, &value, 4);
  PutU32(out, bits);
}

}  // namespace

SpriteFontData ReadSpriteFontData(std::span<const std::uint8_t> bytes, const std::string& name) {
  Cursor in(bytes, name);
  auto magic = in.Take(sizeof kSpriteFontMagic, "the signature");
  if (std::memcmp(magic.data(), kSpriteFontMagic, sizeof kSpriteFontMagic) != 0) in.Fail("not a sprite font file");
  std::uint32_t count = in.U32();
  if (count > kMaxGlyphs) in.Fail("glyph count " + std::to_string(count) + " is above " + std::to_string(kMaxGlyphs));
  // Runs before the resize, so a count the data cannot back fails without allocating: 1000 glyphs
  // need 32000 bytes still to come.
  in.Need(std::size_t(count) * kGlyphBytes, "the glyph table");
  SpriteFontData font;
  font.glyphs.resize(count);
  for (auto& glyph : font.glyphs) {
    glyph.character = in.U32();
    glyph.subrect.left = in.I32();
    glyph.subrect.top = in.I32();
    glyph.subrect.right = in.I32();
    glyph.subrect.bottom = in.I32();
    glyph.xOffset = in.F32("a glyph offset");
    glyph.yOffset = in.F32("a glyph offset");
    glyph.xAdvance = in.F32("a glyph advance");
  }
  font.lineSpacing = in.F32("the line spacing");
  font.defaultCharacter = in.U32();
  // Declarators are initialised left to right, so width is read first, as the layout requires.
  std::uint32_t width = in.U32(), height = in.U32();
  if (width == 0 || height == 0 || width > kMaxAtlasExtent || height > kMaxAtlasExtent) {
    in.Fail("atlas size " + std::to_string(width) + "x" + std::to_string(height) + " is outside 1 to " +
            std::to_string(kMaxAtlasExtent));
  }
  std::size_t atlasBytes = std::size_t(width) * height;
  // The atlas must end the data exactly; the two failures are told apart only for the message.
  if (in.Remaining() != atlasBytes) {
    in.Fail(in.Remaining() < atlasBytes ? "End of file in the atlas" : "bytes follow the atlas");
  }
  auto atlas = in.Take(atlasBytes, "the atlas");
  font.atlas.assign(atlas.begin(), atlas.end());
  font.atlasWidth = static_cast<int>(width);
  font.atlasHeight = static_cast<int>(height);

  // Zero means no default character, so there is nothing to find.
  bool defaultFound = font.defaultCharacter == 0;
  for (std::size_t i = 0; i < font.glyphs.size(); ++i) {
    const auto& glyph = font.glyphs[i];
    // Equal neighbours fail too, so each character has at most one glyph: 65, 66, 66 is refused at
    // the third.
    if (i > 0 && glyph.character <= font.glyphs[i - 1].character) in.Fail("glyphs are not in ascending order");
    const Rect& r = glyph.subrect;
    // Empty boxes pass, which lets a space have an advance but no pixels. Together the tests keep
    // all four edges within the atlas.
    if (r.left < 0 || r.top < 0 || r.left > r.right || r.top > r.bottom || r.right > font.atlasWidth ||
        r.bottom > font.atlasHeight) {
      in.Fail("glyph " + std::to_string(glyph.character) + " lies outside the atlas");
    }
    defaultFound = defaultFound || glyph.character == font.defaultCharacter;
  }
  if (!defaultFound) in.Fail("the default character has no glyph");
  return font;
}

// Writes the values as they stand, without the reader's checks on order, sizes or rectangles.
std::vector<std::uint8_t> WriteSpriteFontData(const SpriteFontData& font) {
  std::vector<std::uint8_t> out(kSpriteFontMagic, kSpriteFontMagic + sizeof kSpriteFontMagic);
  PutU32(out, static_cast<std::uint32_t>(font.glyphs.size()));
  for (const auto& glyph : font.glyphs) {
    PutU32(out, glyph.character);
    PutU32(out, static_cast<std::uint32_t>(glyph.subrect.left));
    PutU32(out, static_cast<std::uint32_t>(glyph.subrect.top));
    PutU32(out, static_cast<std::uint32_t>(glyph.subrect.right));
    PutU32(out, static_cast<std::uint32_t>(glyph.subrect.bottom));
    PutF32(out, glyph.xOffset);
    PutF32(out, glyph.yOffset);
    PutF32(out, glyph.xAdvance);
  }
  PutF32(out, font.lineSpacing);
  PutU32(out, font.defaultCharacter);
  PutU32(out, static_cast<std::uint32_t>(font.atlasWidth));
  PutU32(out, static_cast<std::uint32_t>(font.atlasHeight));
  out.insert(out.end(), font.atlas.begin(), font.atlas.end());
  return out;
}

}  // namespace platform::gfx
