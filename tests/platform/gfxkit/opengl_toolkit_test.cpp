/*
 * Runs the drawing code on a real OpenGL device with an offscreen target and judges it by the
 * pixels that come out. The fixture starts video, creates a 64 by 48 target and takes its device
 * and context from there; where video cannot start, the tests are skipped. The shaders, textures
 * and font come from the Assets folder of the project data. The tests build the shader programs,
 * draw sprites and text, and draw a lit quad through a model from both sides.
 */
#include <gtest/gtest.h>

#include <epoxy/gl.h>

#include <SDL.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/gfx/device.h"
#include "platform/gfx/opengl_device.h"
#include "platform/gfxkit/dds_reader.h"
#include "platform/gfxkit/effect_factory.h"
#include "platform/gfxkit/model.h"
#include "platform/gfxkit/shader_sources.h"
#include "platform/gfxkit/sprite_batch.h"
#include "platform/gfxkit/sprite_font.h"
#include "tests/support/offscreen_gl.h"

namespace platform::gfx {
namespace {

using test_support::Rgba;
const std::filesystem::path kAssets = std::filesystem::path(PROJECT_DATA_DIR) / "Assets";

class OpenGLToolkitTest : public ::testing::Test {
 protected:
  // Video has to run before the target is created. Start returns an empty string on success and
  // otherwise the reason, which becomes the skip message; the skip also leaves SetUp early, so the
  // pointers stay null and the test body does not run.
  void SetUp() override {
    std::string unavailable = video.Start();
    if (!unavailable.empty()) GTEST_SKIP() << unavailable;
    screen = std::make_unique<test_support::OffscreenTarget>(kWidth, kHeight);
    device = screen->device;
    context = screen->context;
  }

  // Coordinates count from the top left of the target, as the sprites' rectangles do.
  Rgba Pixel(int x, int y) { return screen->Pixel(x, y); }

  static constexpr int kWidth = 64, kHeight = 48;
  // Members are destroyed in reverse order, so video must stay declared first: it then outlives
  // the target, the device and the context.
  test_support::SdlVideo video;
  std::unique_ptr<test_support::OffscreenTarget> screen;
  std::shared_ptr<Device> device;
  std::shared_ptr<DeviceContext> context;
};

TEST_F(OpenGLToolkitTest, EveryShippedShaderCompilesAndLinks) {
  // The vertex stages are compiled once and shared by the programs below: Sprite.frag is linked
  // with the sprite stage, the other fragment shaders with the effect stage.
  auto effectStage = device->CreateShader(ShaderStage::Vertex, ReadShaderFile(kAssets / "Effect.vert"), "Effect.vert");
  auto spriteStage = device->CreateShader(ShaderStage::Vertex, ReadShaderFile(kAssets / "Sprite.vert"), "Sprite.vert");
  int pixelStages = 0;
  for (const auto& entry : std::filesystem::directory_iterator(kAssets)) {
    if (entry.path().extension() != ".frag") continue;
    std::string name = entry.path().filename().string();
    SCOPED_TRACE(name);
    auto pixel = device->CreateShader(ShaderStage::Pixel, ReadShaderFile(entry.path()), name);
    // Linking is tested besides compiling because two stages can compile on their own and still
    // disagree on the values passed between them.
    EXPECT_NO_THROW(device->CreateShaderProgram(name == "Sprite.frag" ? *spriteStage : *effectStage, *pixel));
    ++pixelStages;
  }
  // The fixed count notices a shader that went missing from the folder; adding one means raising
  // the number.
  EXPECT_EQ(pixelStages, 7);
  // The built-in copies build too.
  EXPECT_NO_THROW(BasicEffect effect(*device));
  EXPECT_NO_THROW(SpriteBatch batch(device, context));
}

TEST_F(OpenGLToolkitTest, SpritesAppearWhereTheyWereDrawnFromTheTopLeft) {
  SpriteBatch batch(device, context);
  auto mask = CreateDDSTextureFromFile(*device, kAssets / "mask.DDS").view;
  CommonStates states(device);
  batch.Begin(SpriteSortMode::BackToFront, states.NonPremultiplied());
  batch.Draw(mask, Rect{0, 0, 16, 8}, nullptr, {1, 0, 0, 1}, 0, {0, 0}, SpriteEffects_None, 0.5f);
  batch.Draw(mask, Rect{8, 0, 24, 8}, nullptr, {0, 1, 0, 1}, 0, {0, 0}, SpriteEffects_None, 0.25f);  // in front
  batch.End();
  EXPECT_EQ(Pixel(2, 2), (Rgba{255, 0, 0, 255}));
  // x = 10 lies in both rectangles, which overlap from 8 to 16. Green has depth 0.25 and red 0.5,
  // so back to front draws green last and it covers red.
  EXPECT_EQ(Pixel(10, 2), (Rgba{0, 255, 0, 255}));
  // Both sprites end at y = 8, so this pixel keeps the black of the target.
  EXPECT_EQ(Pixel(2, 12), (Rgba{0, 0, 0, 255}));

  SpriteFont font(*device, kAssets / "impact_16.spritefont");
  batch.Begin();
  font.DrawString(batch, u"MMMM", {0, 20}, {1, 1, 1, 1});
  batch.End();
  Rect bounds = font.MeasureDrawBounds(u"MMMM", {0, 20});
  int lit = 0;
  // Walks down one pixel column, two pixels in from the left edge of the text, and counts the
  // bright ones. The comparison adds 1 or 0 per row, and bottom itself is not part of the bounds.
  for (int y = bounds.top; y < bounds.bottom; ++y) lit += Pixel(bounds.left + 2, y)[0] > 128;
  EXPECT_GT(lit, 4);
}

TEST_F(OpenGLToolkitTest, MaterialEffectLightsAQuadFacingTheCamera) {
  FolderEffectFactory factory(device);
  factory.SetDirectory(kAssets);
  MaterialEffectDesc desc;
  desc.name = "wood";
  desc.alpha = 1;
  desc.diffuseColor = {1, 1, 1};
  desc.ambientColor = {1, 1, 1};
  desc.diffuseTexture = "wood.DDS";
  desc.pixelShader = "Wood.cso";
  auto effect = factory.CreateMaterialEffect(desc);

  // The members take 12 + 12 + 16 + 4 + 8 = 52 bytes. The element list below gives no offsets, so
  // its order and formats must follow this struct.
  struct Vertex {
    float position[3], normal[3], tangent[4];
    std::uint8_t color[4];
    float uv[2];
  };
  static_assert(sizeof(Vertex) == 52);
  // A quad at z = 0 facing +z, corners listed clockwise as seen from +z.
  std::vector<Vertex> vertices = {{{-1, 1, 0}, {0, 0, 1}, {}, {255, 255, 255, 255}, {0, 0}},
                                  {{1, 1, 0}, {0, 0, 1}, {}, {255, 255, 255, 255}, {1, 0}},
                                  {{-1, -1, 0}, {0, 0, 1}, {}, {255, 255, 255, 255}, {0, 1}},
                                  {{1, -1, 0}, {0, 0, 1}, {}, {255, 255, 255, 255}, {1, 1}}};
  // Two triangles sharing the edge between corners 1 and 2. Both run clockwise seen from +z;
  // turning one round would have it culled when the other is visible.
  std::uint16_t indices[] = {0, 1, 2, 2, 1, 3};
  const InputElement elements[] = {{"SV_Position", VertexFormat::R32G32B32_FLOAT},
                                   {"NORMAL", VertexFormat::R32G32B32_FLOAT},
                                   {"TANGENT", VertexFormat::R32G32B32A32_FLOAT},
                                   {"COLOR", VertexFormat::R8G8B8A8_UNORM},
                                   {"TEXCOORD", VertexFormat::R32G32_FLOAT}};
  auto part = std::make_shared<ModelMeshPart>();
  part->vertexBuffer = device->CreateBuffer({sizeof(Vertex) * 4, BufferKind::Vertex, false}, vertices.data());
  part->indexBuffer = device->CreateBuffer({sizeof indices, BufferKind::Index, false}, indices);
  part->inputLayout = device->CreateInputLayout(elements, 5, effect->GetVertexShaderBytecode());
  part->effect = effect;
  part->indexCount = 6;
  part->vertexStride = sizeof(Vertex);
  Model model;
  model.meshes.push_back(std::make_shared<ModelMesh>());
  model.meshes[0]->meshParts.push_back(part);

  CommonStates states(device);
  // The camera stands 3 units in front with a 60 degree field of view. It sees 3 * tan(30°), about
  // 1.73 units, to either side of the middle vertically, so the quad reaches about 24 / 1.73 = 14
  // pixels from the centre and leaves the corner at (1, 1) black.
  auto view = math::float4x4::LookAtRH({0, 0, 3}, {0, 0, 0}, {0, 1, 0});
  auto projection = math::float4x4::PerspectiveFovRH(1.0471975f, float(kWidth) / kHeight, 0.1f, 100);
  model.Draw(*context, states, math::float4x4::Identity(), view, projection);
  Rgba centre = Pixel(kWidth / 2, kHeight / 2);
  EXPECT_GT(centre[0], 60);
  EXPECT_GT(centre[0], centre[2]);  // wood is brown
  EXPECT_EQ(Pixel(1, 1), (Rgba{0, 0, 0, 255}));

  // From behind, the quad's back faces are culled.
  screen->Clear();
  // The target has just been cleared, because the front view's pixels would otherwise still be at
  // the centre and hide whether the back faces were dropped.
  auto behind = math::float4x4::LookAtRH({0, 0, -3}, {0, 0, 0}, {0, 1, 0});
  model.Draw(*context, states, math::float4x4::Identity(), behind, projection);
  EXPECT_EQ(Pixel(kWidth / 2, kHeight / 2), (Rgba{0, 0, 0, 255}));
}

}  // namespace
}  // namespace platform::gfx
