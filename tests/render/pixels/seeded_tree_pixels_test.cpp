// A plant with seeds looks as it did before it made them, with the seeds
// added: its shipped tree drawn with and without seeds, at the distances
// and sizes a grown and a young tree are seen at, read back whole from
// OpenGL and compared. Where the two pictures differ the seeded one shows a
// seed, never other leaves or another trunk.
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
#include "tests/render/render_world_fixture.h"
#include "tests/support/offscreen_gl.h"
#include "tools/converter/zev/zev_model_converter.h"
#include "world/environment/plant_system.h"
#include "world/plant.h"

namespace {

using namespace render_test;
namespace fs = std::filesystem;

// Where the seeds are: a colour nothing else of the scene has.
bool Magenta(const std::uint8_t* pixel) {
  return pixel[0] > 40 && pixel[2] > 40 && pixel[0] > 3 * pixel[1] && pixel[2] > 3 * pixel[1];
}

class SeededTreePixelsTest : public RenderWorldTest {
 protected:
  void SetUp() override {
    const std::string unavailable = video.Start();
    if (!unavailable.empty()) GTEST_SKIP() << unavailable;
    screen = std::make_unique<test_support::OffscreenTarget>(kWidth, kHeight);
    drawDevice = screen->device;
    // The shipped assets, their model sources converted as the game's
    // start-up converts them.
    const fs::path data = fs::path(PROJECT_DATA_DIR);
    fs::copy(data / "Assets", scratch.path / "Assets", fs::copy_options::recursive);
    auto converter = std::make_shared<ZevModelConverter>(scratch.path / "Assets");
    converter->SetDumpOutput({});
    AssetManager::Instance()->SetModelConverter(std::move(converter));
    Build(256, R"({"enabled":true,"updatePeriod":1,"staticDrawDistance":400,"clipNear":0.1,"clipFar":1000,"fov":60})");
    AssetManager::Instance()->SetDevice(drawDevice,
                                        std::make_shared<gfx::DeviceAssetFactory>(drawDevice, scratch.path / "Assets"));
    EventBus::Raise<std::int32_t, std::int32_t>(event_id::OutputSize, kWidth, kHeight);
    for (const char* seed : {"seed_pod", "stalk", "tuber", "seed_wing"}) {
      auto material = std::make_shared<geometry::Material>(seed);
      material->diffuseColor = {1, 0, 1};
      material->ambientColor = {1, 0, 1};
      material->pixelShader = "Lambert.cso";
      AssetManager::Instance()->SetMaterial(material);
    }
  }

  void TearDown() override {
    RenderWorldTest::TearDown();
    AssetManager::Instance()->SetDevice(nullptr);
    AssetManager::Instance()->SetModelConverter(nullptr);
    screen.reset();
  }

  // A view whose height spans `degrees`: a tree seen far away fills the
  // picture while the frame still draws it at the level of detail and
  // with the detail its distance and a pixel of this view ask for.
  void Zoom(float degrees) {
    render.reset();
    world_test::WriteBytes(scratch.path / "Saves" / "Valley" / "Config" / "System" / "RenderSystem.json",
                           R"({"enabled":true,"updatePeriod":1,"staticDrawDistance":400,"clipNear":0.1,)"
                           R"("clipFar":1000,"fov":)" + std::to_string(degrees) + "}");
    MakeRender();
    EventBus::Raise<std::int32_t, std::int32_t>(event_id::OutputSize, kWidth, kHeight);
  }

  // The tree at (128, 0.1, 128) at that scale, seen level from `distance`
  // away at half its height.
  std::vector<std::uint8_t> Picture(std::int32_t model, float height, float scale, float distance) {
    const uint32_t eye = AddPlayer({128, 0.1f + 0.5f * height * scale, 128 - distance}, {0, 0, 1});
    world::Position placed({128, 0.1f, 128}, {0, 0, 0, 1}, {scale, scale, scale});
    world::Model shown(model, 0);
    const uint32_t tree = regions->CreateEntity(placed, shown);
    regions->UpdateLoadedRegions(128, 128, 100000);
    screen->Clear();
    render->UpdateRegions(0.016, regions->GetLoadedRegions());
    std::vector<std::uint8_t> pixels = screen->Pixels();
    regions->SetComponentMask(tree, 0);
    regions->SetComponentMask(eye, 0);
    return pixels;
  }

  static constexpr int kWidth = 640, kHeight = 480;
  static constexpr float kDegreesToRadians = 3.14159265f / 180;
  test_support::SdlVideo video;
  std::unique_ptr<test_support::OffscreenTarget> screen;
};

// The highest point of the model's finest level.
float HeightOf(const geometry::CMF& model) {
  float highest = 0;
  for (const auto& mesh : model.GetLodGroups().front().GetMeshes()) {
    for (const auto& part : mesh.GetParts()) {
      for (const MeshVertex& vertex : part->vertices) {
        highest = std::max(highest, math::TransformPoint(vertex.position, mesh.GetTransform()).y);
      }
    }
  }
  return highest;
}

TEST_F(SeededTreePixelsTest, ASeededTreeShowsThePlainTreeAndItsSeeds) {
  // Grown and young trees near and through the levels of detail (16 to
  // 128), each filling about two thirds of the view.
  struct View {
    float scale, distance;
  };
  const View views[] = {{1, 6}, {1, 20}, {1, 45}, {1, 90}, {0.3f, 12}, {0.3f, 40}, {0.05f, 24}};
  std::size_t seedPixels = 0;
  for (int leaf = 0; leaf < 3; ++leaf) {
    for (int kind = 1; kind <= 3; ++kind) {
      for (int seed = 0; seed < 3; ++seed) {
        world::Plant plant;
        plant.leafKind[0] = leaf;
        plant.plantKind[0] = kind;
        plant.seedKind = seed;
        plant.seedOrigin = seed;
        const auto plainModel = world::PlantSystem::BuildPlantModel(plant);
        plant.seedCount = 8;
        const auto seededModel = world::PlantSystem::BuildPlantModel(plant);
        const float height = HeightOf(*plainModel);
        const std::int32_t plain = Register(plainModel);
        const std::int32_t seeded = Register(seededModel);
        for (const View& view : views) {
          SCOPED_TRACE("leaf kind " + std::to_string(leaf) + ", plant kind " + std::to_string(kind) + ", seed kind " +
                       std::to_string(seed) + ", scale " + std::to_string(view.scale) + " at " +
                       std::to_string(view.distance));
          Zoom(2 * std::atan(0.75f * height * view.scale / view.distance) / kDegreesToRadians);
          const auto bare = Picture(plain, height, view.scale, view.distance);
          const auto withSeeds = Picture(seeded, height, view.scale, view.distance);
          const auto empty = Picture(0, height, view.scale, view.distance);
          std::size_t tree = 0, otherwise = 0;
          for (std::size_t p = 0; p < bare.size(); p += 4) {
            int fromEmpty = 0, fromBare = 0;
            for (int c = 0; c < 3; ++c) {
              fromEmpty = std::max(fromEmpty, std::abs(int(bare[p + c]) - int(empty[p + c])));
              fromBare = std::max(fromBare, std::abs(int(withSeeds[p + c]) - int(bare[p + c])));
            }
            tree += fromEmpty > 8 ? 1 : 0;
            if (Magenta(&withSeeds[p])) {
              ++seedPixels;
            } else if (fromBare > 8) {
              ++otherwise;
            }
          }
          EXPECT_GT(tree, 2000u) << "the tree shows";
          EXPECT_EQ(otherwise, 0u) << "of " << tree << " pixels of the plain tree";
        }
      }
    }
  }
  EXPECT_GT(seedPixels, 1000u) << "the seeds show";
}

}  // namespace
