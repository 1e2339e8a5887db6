/*
 * Checks sprite batching, text layout and the sprite font file format with a null device, by
 * reading the vertices, states and calls it records. Sprites collect between Begin and End, and
 * the draws are read after End. The recorded vertex bytes are turned back into sprite corners,
 * which the tests compare with positions worked out from a tiny hand-made font or from plain
 * rectangles. The last test needs no device: it writes the font to bytes, reads it back, then
 * damages copies of those bytes one way at a time.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/gfx/null_device.h"
#include "platform/gfxkit/effect_constants.h"
#include "platform/gfxkit/sprite_batch.h"
#include "platform/gfxkit/sprite_font.h"

namespace platform::gfx {
namespace {

using Vertex = SpriteBatch::Vertex;

// A sprite is drawn with six indices but stored as four vertices, so a count of 12 gives 12 / 6 *
// 4 = 8 vertices. The copy starts at the front of the recorded vertex data.
std::vector<Vertex> VerticesOf(const NullDraw& draw) {
  std::vector<Vertex> vertices(draw.count / 6 * 4);
  std::memcpy(vertices.data(), draw.vertices.data(), vertices.size() * sizeof(Vertex));
  return vertices;
}

// A font of 'A' (8 wide), 'B' (6 wide), '?' and a space, 10 pixels per line.
SpriteFontData TinyFont() {
  SpriteFontData font;
  font.atlasWidth = 32;
  font.atlasHeight = 16;
  font.atlas.assign(32 * 16, 200);
  font.lineSpacing = 10;
  font.defaultCharacter = '?';
  // A row holds the character, its atlas rectangle, the x and y offset and how far the pen moves
  // on. Rows must ascend by character code, here 32, 63, 65, 66, because the reader refuses any
  // other order.
  font.glyphs = {{' ', {0, 0, 0, 0}, 0, 0, 3},
                 {'?', {20, 0, 25, 9}, 0, 1, 6},
                 {'A', {0, 0, 8, 9}, 1, 1, 10},
                 {'B', {10, 0, 16, 9}, 0, 2, 7}};
  return font;
}

class SpriteTest : public ::testing::Test {
 protected:
  std::shared_ptr<ShaderResourceView> Texture(int width, int height) {
    Texture2DDesc desc;
    desc.width = width;
    desc.height = height;
    desc.format = Format::R8G8B8A8_UNORM;
    desc.shaderResource = true;
    std::vector<std::uint8_t> pixels(std::size_t(width) * height * 4);
    // The second value is the length of a row in bytes: four per pixel with no padding.
    SubresourceData data{pixels.data(), width * 4};
    return device->CreateShaderResourceView(*device->CreateTexture2D(desc, &data));
  }

  // The viewport must be set before a batch is drawn, as its size decides how pixels map to clip
  // space.
  void SetUp() override { context->RSSetViewports(Viewport{0, 0, 200, 100, 0, 1}); }

  std::shared_ptr<NullDevice> device = CreateNullDevice();
  std::shared_ptr<DeviceContext> context = device->GetImmediateContext();
  SpriteBatch batch{device, context};
};

TEST_F(SpriteTest, BackToFrontDrawsTheDeepestFirstAndKeepsOrderAmongEquals) {
  auto texture = Texture(4, 4);
  batch.Begin(SpriteSortMode::BackToFront);
  // Sprites 1 and 3 share the greatest depth and must keep their order, so they come first with
  // lefts 10 and 30, followed by 0.5 at 20 and 0.2 at 0.
  const float depths[] = {0.2f, 1.0f, 0.5f, 1.0f};
  for (int i = 0; i < 4; ++i) {
    batch.Draw(texture, Rect{i * 10, 0, i * 10 + 5, 5}, nullptr, {1, 1, 1, 1}, 0, {0, 0}, SpriteEffects_None, depths[i]);
  }
  batch.End();
  auto draws = device->Draws();
  ASSERT_EQ(draws.size(), 1u);  // one texture, one draw
  auto vertices = VerticesOf(draws[0]);
  std::vector<float> lefts;
  // Steps four vertices at a time, since the first of a sprite's four is its top-left corner.
  for (std::size_t i = 0; i < vertices.size(); i += 4) lefts.push_back(vertices[i].position.x);
  EXPECT_EQ(lefts, (std::vector<float>{10, 30, 20, 0}));
}

TEST_F(SpriteTest, SpritesLandOnTheirPixelsWithSourceRectanglesAndTint) {
  auto texture = Texture(8, 4);
  batch.Begin();
  // Texels 2 to 6 of a texture 8 wide become u = 0.25 to 0.75. The source covers the full height
  // of 4, so v runs from 0 to 1.
  Rect source{2, 0, 6, 4};
  batch.Draw(texture, Rect{10, 20, 30, 60}, &source, {1, 0, 0, 0.5f});
  batch.End();
  auto draws = device->Draws();
  ASSERT_EQ(draws.size(), 1u);
  auto v = VerticesOf(draws[0]);
  ASSERT_EQ(v.size(), 4u);
  EXPECT_EQ(v[0].position, (math::float3{10, 20, 0}));
  EXPECT_EQ(v[3].position, (math::float3{30, 60, 0}));
  EXPECT_EQ(v[0].texCoord, (math::float2{0.25f, 0}));
  EXPECT_EQ(v[3].texCoord, (math::float2{0.75f, 1}));
  EXPECT_EQ(v[1].color, (math::float4{1, 0, 0, 0.5f}));
  // The transform maps the viewport's pixels (200 x 100) to clip space, top-left at (-1, 1).
  EffectConstants constants;
  std::memcpy(&constants, draws[0].constants.data(), sizeof constants);
  math::float3 topLeft = math::TransformPoint({0, 0, 0}, constants.worldViewProj);
  math::float3 bottomRight = math::TransformPoint({200, 100, 0}, constants.worldViewProj);
  EXPECT_EQ(topLeft, (math::float3{-1, 1, 0}));
  EXPECT_EQ(bottomRight, (math::float3{1, -1, 0}));
  EXPECT_TRUE(device->Misuses().empty());
}

TEST_F(SpriteTest, CustomStateRunsAfterTheBatchStatesAndGroupsByTexture) {
  // Both textures have the same size and format, so the batch must tell them apart by the view
  // itself.
  auto first = Texture(2, 2), second = Texture(2, 2);
  CommonStates states(device);
  RasterizerDesc scissorDesc;
  scissorDesc.scissor = true;
  auto scissor = device->CreateRasterizerState(scissorDesc);
  Rect clip{5, 6, 50, 60};
  // The callback runs during End, not here, and holds clip by reference, so clip must live until
  // End has returned.
  batch.Begin(SpriteSortMode::Deferred, states.NonPremultiplied(), nullptr, nullptr, scissor.get(),
              [&] { context->RSSetScissorRects(1, &clip); });
  batch.Draw(first, math::float2{0, 0});
  batch.Draw(first, math::float2{4, 0});
  batch.Draw(second, math::float2{8, 0});
  batch.Draw(first, math::float2{12, 0});
  // Forgets the calls made so far, so that the order checked below is that of End alone.
  device->ClearCalls();
  batch.End();
  auto draws = device->Draws();
  ASSERT_EQ(draws.size(), 3u);
  // Deferred mode keeps the order of the sprites and joins neighbours with the same texture:
  // first, first, second, first gives 12, 6 and 6 indices. The last sprite cannot join the first
  // two without jumping over the second texture.
  EXPECT_EQ(draws[0].count, 12u);
  EXPECT_EQ(draws[1].count, 6u);
  EXPECT_EQ(draws[2].count, 6u);
  for (const auto& draw : draws) {
    ASSERT_TRUE(draw.scissor.has_value());
    EXPECT_EQ(draw.scissor->right, 50);
    EXPECT_TRUE(draw.rasterizer.scissor);
    EXPECT_EQ(draw.blend.src, Blend::SrcAlpha);
    // Begin was given null for the depth state, and the batch then draws with depth testing off.
    EXPECT_FALSE(draw.depth.depthEnable);
  }
  auto calls = device->Calls();
  // Finds the index of the first call that starts with the prefix, or -1 if there is none.
  // Searching with rfind from 0 matches at the start of the text and nowhere else.
  auto position = [&](const std::string& prefix) {
    for (std::size_t i = 0; i < calls.size(); ++i) {
      if (calls[i].rfind(prefix, 0) == 0) return static_cast<int>(i);
    }
    return -1;
  };
  EXPECT_LT(position("RSSetState"), position("RSSetScissorRects"));
  EXPECT_LT(position("OMSetBlendState"), position("RSSetScissorRects"));
  EXPECT_LT(position("RSSetScissorRects"), position("DrawIndexed"));
}

TEST_F(SpriteTest, DrawOutsideBeginEndIsRefused) {
  auto texture = Texture(2, 2);
  EXPECT_THROW(batch.Draw(texture, math::float2{0, 0}), std::logic_error);
  EXPECT_THROW(batch.End(), std::logic_error);
  batch.Begin();
  EXPECT_THROW(batch.Begin(), std::logic_error);
}

TEST_F(SpriteTest, FontMeasuresIgnoreTrailingSpacesButCountInnerOnes) {
  SpriteFont font(*device, TinyFont());
  EXPECT_EQ(font.MeasureString(u""), (math::float2{0, 0}));
  EXPECT_EQ(font.MeasureString(u"A"), (math::float2{9, 10}));      // offset 1 + width 8
  EXPECT_EQ(font.MeasureString(u"AB"), (math::float2{16, 10}));    // B at pen 10, width 6
  EXPECT_EQ(font.MeasureString(u"A  "), (math::float2{9, 10}));
  EXPECT_EQ(font.MeasureString(u"A B"), (math::float2{19, 10}));   // B at pen 13
  // The width is that of the widest line, 16 for "AB", and the height is two lines of 10.
  EXPECT_EQ(font.MeasureString(u"B\nAB"), (math::float2{16, 20}));
  // The underscore trick of the menus: text plus a glyph, minus that glyph alone.
  Rect bounds = font.MeasureDrawBounds(u"B", {0, 0});
  // The pen moves 10 for A and 3 for either space, so B starts at 16 and ends at 22. Taking away
  // B's own width of 6 leaves 16.
  EXPECT_EQ(font.MeasureString(u"A  B").x - (bounds.right - bounds.left), 16);
  // The bounds hug the glyph boxes: left is 100 plus A's offset 1, top is 50 plus A's offset 1,
  // and bottom is 50 plus B's offset 2 and height 9.
  EXPECT_EQ(font.MeasureDrawBounds(u"AB", {100, 50}).left, 101);
  EXPECT_EQ(font.MeasureDrawBounds(u"AB", {100, 50}).top, 51);
  EXPECT_EQ(font.MeasureDrawBounds(u"AB", {100, 50}).bottom, 61);
  Rect blank = font.MeasureDrawBounds(u"  ", {5, 5});
  EXPECT_EQ(blank.right - blank.left, 0);
}

TEST_F(SpriteTest, FontDrawsGlyphBoxesAndFallsBackToTheDefaultCharacter) {
  SpriteFont font(*device, TinyFont());
  batch.Begin();
  font.DrawString(batch, u"A Z", {100, 50}, {0, 1, 0, 1});
  batch.End();
  auto draws = device->Draws();
  ASSERT_EQ(draws.size(), 1u);
  auto v = VerticesOf(draws[0]);
  ASSERT_EQ(v.size(), 8u);  // the space draws nothing; Z becomes '?'
  EXPECT_EQ(v[0].position, (math::float3{101, 51, 0}));
  EXPECT_EQ(v[3].position, (math::float3{109, 60, 0}));
  EXPECT_EQ(v[4].position, (math::float3{113, 51, 0}));  // pen 13, '?' offset (0, 1)
  EXPECT_EQ(v[4].texCoord, (math::float2{20.0f / 32, 0}));
  EXPECT_EQ(v[0].color, (math::float4{0, 1, 0, 1}));

  // Zero means no default character. A character the font lacks then makes measuring throw instead
  // of turning into '?', and a default the font lacks is refused as well.
  font.SetDefaultCharacter(0);
  EXPECT_THROW(font.MeasureString(u"Z"), std::runtime_error);
  EXPECT_THROW(font.SetDefaultCharacter(u'Q'), std::invalid_argument);
}

TEST(SpriteFontData, RoundTripsAndRefusesDamagedFiles) {
  SpriteFontData font = TinyFont();
  std::vector<std::uint8_t> bytes = WriteSpriteFontData(font);
  SpriteFontData read = ReadSpriteFontData(bytes, "tiny.spritefont");
  ASSERT_EQ(read.glyphs.size(), 4u);
  EXPECT_EQ(read.glyphs[2].subrect.right, 8);
  EXPECT_EQ(read.glyphs[3].yOffset, 2);
  EXPECT_EQ(read.atlas, font.atlas);

  // Changes a fresh copy, so a case has exactly one fault and the good bytes stay intact for the
  // next.
  auto corrupt = [&](auto change) {
    std::vector<std::uint8_t> copy = bytes;
    change(copy);
    return copy;
  };
  // Writes the value lowest byte first, the byte order of the numbers in the file.
  auto setU32 = [](std::vector<std::uint8_t>& b, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
  };
  // The glyph table starts at byte 12 and holds four records of 32 bytes, so it ends at 140. The
  // atlas size sits 8 bytes further, at 148, with the default character just before it at 144.
  const std::size_t firstGlyph = 12, atlasSize = 12 + 4 * 32 + 8;
  struct Case {
    std::vector<std::uint8_t> bytes;
    const char* message;
  };
  // The glyph count is at byte 8: 5000 runs out of data, while 70000 is refused as a number.
  // Within a record the character is at 0, the right edge at 12 and the pen advance at 28. A right
  // edge of 33 passes the atlas width of 32, a second 'A' breaks the strictly ascending order, and
  // 0x7FC00000 is a float NaN.
  const Case cases[] = {
      {std::vector<std::uint8_t>(bytes.begin(), bytes.begin() + 10), "End of file"},
      {corrupt([&](auto& b) { b.pop_back(); }), "End of file in the atlas"},
      {corrupt([&](auto& b) { b.push_back(0); }), "bytes follow the atlas"},
      {corrupt([&](auto& b) { b[0] = 'X'; }), "not a sprite font"},
      {corrupt([&](auto& b) { setU32(b, 8, 5000); }), "End of file in the glyph table"},
      {corrupt([&](auto& b) { setU32(b, 8, 70000); }), "glyph count 70000"},
      {corrupt([&](auto& b) { setU32(b, firstGlyph + 32 * 2 + 12, 33); }), "outside the atlas"},
      {corrupt([&](auto& b) { setU32(b, firstGlyph + 32 * 3, 'A'); }), "ascending"},
      {corrupt([&](auto& b) { setU32(b, atlasSize, 0); }), "atlas size"},
      {corrupt([&](auto& b) { setU32(b, atlasSize - 4, 'Q'); }), "default character"},
      {corrupt([&](auto& b) { setU32(b, firstGlyph + 32 * 1 + 28, 0x7FC00000); }), "finite"},
  };
  for (const Case& c : cases) {
    try {
      ReadSpriteFontData(c.bytes, "fonts/bad.spritefont");
      ADD_FAILURE() << "accepted: " << c.message;
    } catch (const std::runtime_error& error) {
      std::string message = error.what();
      // The message must begin with the file name given to the reader, so that a bad font can be
      // found from the error alone.
      EXPECT_EQ(message.rfind("fonts/bad.spritefont: ", 0), 0u) << message;
      EXPECT_NE(message.find(c.message), std::string::npos) << message;
    }
  }
}

}  // namespace
}  // namespace platform::gfx
