// What instanced drawing shows on OpenGL is what drawing each instance
// alone shows: the same picture, read back whole and compared.
#include <gtest/gtest.h>

#include <epoxy/gl.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "geometry/material.h"
#include "platform/gfx/opengl_device.h"
#include "platform/gfxkit/device_asset_factory.h"
#include "platform/math/quaternion.h"
#include "tests/render/render_world_fixture.h"
#include "tests/support/offscreen_gl.h"

namespace {

using namespace render_test;

// A box of twelve triangles, each face with its own normal, in one part.
std::shared_ptr<geometry::MeshPart> BoxPart(math::float3 low, math::float3 high, const std::string& material) {
  auto part = std::make_shared<geometry::MeshPart>();
  part->materialName = material;
  const math::float3 c[8] = {{low.x, low.y, low.z},   {high.x, low.y, low.z},  {high.x, high.y, low.z},
                             {low.x, high.y, low.z},  {low.x, low.y, high.z},  {high.x, low.y, high.z},
                             {high.x, high.y, high.z}, {low.x, high.y, high.z}};
  // Clockwise seen from outside, the front faces of the game's convention.
  const int faces[6][4] = {{0, 3, 2, 1}, {5, 6, 7, 4}, {4, 7, 3, 0}, {1, 2, 6, 5}, {3, 7, 6, 2}, {4, 0, 1, 5}};
  const math::float3 normals[6] = {{0, 0, -1}, {0, 0, 1}, {-1, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, -1, 0}};
  for (int f = 0; f < 6; ++f) {
    for (int corner : {0, 1, 2, 0, 2, 3}) {
      MeshVertex vertex;
      vertex.position = c[faces[f][corner]];
      vertex.normal = normals[f];
      vertex.color = PackColor(255, 255, 255, 255);
      part->AddVertex(vertex);
    }
  }
  return part;
}

std::shared_ptr<geometry::CMF> ModelOf(const std::string& name, std::vector<std::shared_ptr<geometry::MeshPart>> parts) {
  auto model = std::make_shared<geometry::CMF>(name);
  const int group = model->AddLodGroup(1000);
  geometry::Mesh mesh;
  for (auto& part : parts) mesh.AddPart(std::move(part));
  model->AddMesh(mesh, group);
  return model;
}

std::shared_ptr<geometry::Material> Coloured(const std::string& name, std::array<float, 3> colour, float alpha = 1) {
  auto material = std::make_shared<geometry::Material>(name);
  material->diffuseColor = colour;
  material->alpha = alpha;
  material->pixelShader = "Lambert.cso";
  return material;
}

class InstancedPixelsTest : public RenderWorldTest {
 protected:
  void SetUp() override {
    const std::string unavailable = video.Start();
    if (!unavailable.empty()) GTEST_SKIP() << unavailable;
    screen = std::make_unique<test_support::OffscreenTarget>(kWidth, kHeight);
    drawDevice = screen->device;
  }

  void TearDown() override {
    RenderWorldTest::TearDown();
    AssetManager::Instance()->SetDevice(nullptr);
    screen.reset();
  }

  // The game's materials on the drawing device, from the shipped pixel stages.
  void UseMaterials() {
    const std::filesystem::path assets = scratch.path / "Assets";
    std::filesystem::copy_file(std::filesystem::path(PROJECT_DATA_DIR) / "Assets" / "Lambert.frag", assets / "Lambert.frag");
    AssetManager::Instance()->SetDevice(drawDevice, std::make_shared<gfx::DeviceAssetFactory>(drawDevice, assets));
    for (auto material : {Coloured("red", {1, 0.15f, 0.1f}), Coloured("green", {0.1f, 0.9f, 0.2f}),
                          Coloured("blue", {0.1f, 0.2f, 1}), Coloured("glass", {0.2f, 0.5f, 1}, 0.5f),
                          Coloured("amber", {1, 0.7f, 0.1f}, 0.5f)}) {
      AssetManager::Instance()->SetMaterial(material);
    }
  }

  std::vector<std::uint8_t> Picture() {
    screen->Clear();
    render->UpdateRegions(0.016, regions->GetLoadedRegions());
    return screen->Pixels();
  }

  void Place(math::float3 at, math::float3 angles, math::float3 scale, int32_t model) {
    const auto turn = platform::math::quaternion::RotationRollPitchYaw(angles.x, angles.y, angles.z);
    world::Position position(at, {turn.x, turn.y, turn.z, turn.w}, scale);
    world::Model shown(model, 0);
    regions->CreateEntity(position, shown);
  }

  static constexpr int kWidth = 320, kHeight = 240;
  test_support::SdlVideo video;
  std::unique_ptr<test_support::OffscreenTarget> screen;
};

// Boxes of three models (one of two materials), turned and unevenly scaled,
// near and far, and transparent panes of two models crossing each other in
// depth: a batch in the wrong place, with the wrong material, a missing
// instance or blending out of order shows as pixels that differ.
TEST_F(InstancedPixelsTest, InstancesDrawnTogetherShowWhatEachDrawnAloneShows) {
  Build();
  UseMaterials();
  EventBus::Raise<std::int32_t, std::int32_t>(event_id::OutputSize, kWidth, kHeight);
  AddPlayer({10, 0, 4}, math::Normalize(math::float3{0, -0.12f, 1}), 0, {0, 1.5f, 0});
  const int32_t red = Register(ModelOf("red box", {BoxPart({-0.5f, 0, -0.5f}, {0.5f, 1, 0.5f}, "red")}));
  const int32_t blue = Register(ModelOf("blue box", {BoxPart({-0.5f, 0, -0.5f}, {0.5f, 1, 0.5f}, "blue")}));
  const int32_t twoTone = Register(ModelOf("two tone", {BoxPart({-0.5f, 0, -0.5f}, {0.5f, 0.6f, 0.5f}, "green"),
                                                         BoxPart({-0.3f, 0.6f, -0.3f}, {0.3f, 1.2f, 0.3f}, "red")}));
  auto glassPart = BoxPart({-0.6f, 0, -0.02f}, {0.6f, 1.2f, 0.02f}, "glass");
  glassPart->alpha = true;
  auto amberPart = BoxPart({-0.6f, 0, -0.02f}, {0.6f, 1.2f, 0.02f}, "amber");
  amberPart->alpha = true;
  const int32_t glass = Register(ModelOf("glass pane", {glassPart}));
  const int32_t amber = Register(ModelOf("amber pane", {amberPart}));
  const int32_t shapes[3] = {red, blue, twoTone};
  int n = 0;
  for (float z = 8; z < 38; z += 2.5f) {
    for (float x = 5; x <= 15; x += 2, ++n) {
      Place({x, 0, z}, {0.05f * float(n % 3), 0.37f * float(n), 0},
            {0.8f + 0.3f * float(n % 3), 1, 0.6f + 0.2f * float(n % 4)}, shapes[n % 3]);
    }
  }
  // Panes across the view, overlapping on screen, each model's farther ones
  // behind the other model's nearer ones.
  for (int i = 0; i < 6; ++i) {
    Place({7.5f - 0.4f * float(i), 0.4f, 6.5f + 1.2f * float(i)}, {0, 0.3f * float(i % 2), 0}, {1, 1, 1},
          i % 3 == 1 ? amber : glass);
  }
  regions->UpdateLoadedRegions(0, 0, 100000);

  const std::vector<std::uint8_t> together = Picture();
  render->SetInstancedDrawing(false);
  const std::vector<std::uint8_t> alone = Picture();

  std::size_t drawn = 0, reddish = 0, bluish = 0, greenish = 0, differing = 0;
  int largest = 0;
  for (std::size_t p = 0; p < together.size(); p += 4) {
    const int r = together[p], g = together[p + 1], b = together[p + 2];
    drawn += r + g + b > 0 ? 1 : 0;
    reddish += r > 2 * g && r > 2 * b ? 1 : 0;
    greenish += g > 2 * r && g > 2 * b ? 1 : 0;
    bluish += b > 2 * r && b > g ? 1 : 0;
    int difference = 0;
    for (int c = 0; c < 3; ++c) difference = std::max(difference, std::abs(int(together[p + c]) - int(alone[p + c])));
    largest = std::max(largest, difference);
    differing += difference > 3 ? 1 : 0;
  }
  const std::size_t pixels = together.size() / 4;
  EXPECT_GT(drawn, pixels / 4) << "the boxes and panes fill a good part of the view";
  EXPECT_GT(reddish, pixels / 100);
  EXPECT_GT(greenish, pixels / 200);
  EXPECT_GT(bluish, pixels / 100);
  // Edges may round differently (the matrices are multiplied on the device
  // instead of the host); anything more is a fault. Under Mesa's software
  // driver the pictures are the same to the bit.
  EXPECT_LE(differing, pixels / 2000) << "largest difference " << largest;
}

}  // namespace
