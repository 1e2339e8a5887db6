#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "geometry/device_model.h"
#include "platform/keyboard.h"
#include "platform/virtual_keys.h"
#include "tests/render/render_world_fixture.h"
#include "tests/support/offscreen_gl.h"

namespace {

using namespace render_test;
using test_support::Rgba;

// A cube two units wide around the origin, every face showing from both sides.
std::shared_ptr<geometry::CMF> Cube() {
  auto cube = std::make_shared<geometry::CMF>("cube");
  const int group = cube->AddLodGroup(1000);
  geometry::Mesh mesh;
  const float s = 1;
  mesh.AddPart(Quad({-s, -s, -s}, {s, -s, -s}, {s, s, -s}, {-s, s, -s}, {0, 0, -1}));  // facing the camera
  mesh.AddPart(Quad({-s, -s, s}, {s, -s, s}, {s, s, s}, {-s, s, s}, {0, 0, 1}));
  mesh.AddPart(Quad({-s, -s, -s}, {-s, s, -s}, {-s, s, s}, {-s, -s, s}, {-1, 0, 0}));
  mesh.AddPart(Quad({s, -s, -s}, {s, s, -s}, {s, s, s}, {s, -s, s}, {1, 0, 0}));
  mesh.AddPart(Quad({-s, s, -s}, {s, s, -s}, {s, s, s}, {-s, s, s}, {0, 1, 0}));
  mesh.AddPart(Quad({-s, -s, -s}, {s, -s, -s}, {s, -s, s}, {-s, -s, s}, {0, -1, 0}));
  cube->AddMesh(mesh, group);
  return cube;
}

bool IsClear(const Rgba& pixel) { return pixel[0] == 0 && pixel[1] == 0 && pixel[2] == 0; }

class WorldPixelsTest : public RenderWorldTest {
 protected:
  void SetUp() override {
    const std::string unavailable = video.Start();
    if (!unavailable.empty()) GTEST_SKIP() << unavailable;
    screen = std::make_unique<test_support::OffscreenTarget>(kWidth, kHeight);
    drawDevice = screen->device;
  }

  void TearDown() override {
    RenderWorldTest::TearDown();
    screen.reset();
  }

  void Draw() {
    screen->Clear();
    render->UpdateRegions(0.016, regions->GetLoadedRegions());
  }

  static constexpr int kWidth = 256, kHeight = 192;
  test_support::SdlVideo video;
  std::unique_ptr<test_support::OffscreenTarget> screen;
};

// The player at (10, 0, 10) with its eye 1 up looks along +z at a cube whose
// near face, at z = 13, is square in the middle of the picture; flat terrain
// at height 0 fills the lower half.
TEST_F(WorldPixelsTest, APlayerSeesALitCubeOnFlatTerrainUnderAClearSkyAndItsEdgesInWireframe) {
  Build();
  EventBus::Raise<std::int32_t, std::int32_t>(event_id::OutputSize, kWidth, kHeight);
  AddPlayer({10, 0, 10}, {0, 0, 1}, 0, {0, 1, 0});
  AddStatic({10, 1, 14}, Register(Cube()));
  regions->UpdateLoadedRegions(0, 0, 100000);
  auto flat = geometry::CreateModelFromVertices(
      drawDevice.get(), Quad({0, 0, 0}, {128, 0, 0}, {128, 0, 128}, {0, 0, 128}, {0, 1, 0})->vertices,
      {0, 1, 2, 0, 2, 3, 0, 2, 1, 0, 3, 2}, nullptr, true, true);
  render->SetTerrainModelSource([flat](const std::shared_ptr<world::Region>&) { return flat; });

  Draw();
  const Rgba centre = screen->Pixel(kWidth / 2, kHeight / 2);
  EXPECT_FALSE(IsClear(centre)) << "the cube's face is lit";
  const Rgba face = screen->Pixel(108, 90);  // inside the face, off its diagonal and the far face's edges
  EXPECT_FALSE(IsClear(face));
  EXPECT_TRUE(IsClear(screen->Pixel(kWidth / 2, 4))) << "nothing above the horizon";
  EXPECT_FALSE(IsClear(screen->Pixel(kWidth / 2, kHeight - 4))) << "terrain below";

  SetF2(true);
  Draw();
  EXPECT_TRUE(IsClear(screen->Pixel(108, 90))) << "only edges are drawn";
  EXPECT_TRUE(IsClear(screen->Pixel(kWidth / 2, 4)));
}

}  // namespace
