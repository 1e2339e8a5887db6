// From behind, the camera looks along the player's own line of sight, so
// the cross sits on the player's ball and on what it carries before its
// eyes. In a world made from the shipped data, holding the shipped pickaxe
// or a player's own 12.7 m model, looking level and down: the pixels under
// the cross are those of the same frame drawn without the player and what
// it holds, while both are still drawn elsewhere; from the eyes, the same.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "tests/app/own_model_sources.h"
#include "tests/render/pixels/shipped_view.h"

namespace {

namespace fs = std::filesystem;

constexpr int kWidth = 640, kHeight = 360;
constexpr float kDegrees = 3.14159265f / 180;
constexpr int kFromTheEyes = 0, kFromBehind = 1;

// What the player holds: the pickaxe lying ahead of a new player, as
// shipped or replaced by a model of the player's own.
struct Holding {
  std::string name;
  // Puts the player's own model in the game folder; empty for the shipped one.
  std::function<void(const fs::path& game)> prepare;
};

void PrintTo(const Holding& holding, std::ostream* out) { *out << holding.name; }

// A real 3DS file of eight cubes, 12.7 m across, converted by zevconvert in
// place of the pickaxe, as the README has a player do it.
void OwnLargeModel(const fs::path& game) {
  const fs::path files = fs::path(PROJECT_DATA_DIR) / ".." / "tests" / "data" / "models" / "3ds";
  fs::create_directories(game / "outside");
  for (const char* name : {"cube_hierarchy.3ds", "cube.png"}) fs::copy_file(files / name, game / "outside" / name);
  fs::remove(game / "Assets" / "Models" / "pickaxe.zev");
  if (own_model::Zevconvert(game, "outside/cube_hierarchy.3ds Assets/Models/pickaxe.zev") != 0) {
    throw std::runtime_error("zevconvert did not convert the model");
  }
}

// The pixels where two RGBA pictures (rows from the bottom) differ in colour.
struct Difference {
  int inTheMiddle = 0;  // within kMiddle of the picture's middle, where the cross is
  int elsewhere = 0;
};

// The cross is 12 pixels across in a window 720 high: a square twice as
// wide round the middle.
constexpr int kMiddle = kHeight / 60;

Difference Compare(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b) {
  Difference difference;
  for (int row = 0; row < kHeight; ++row) {
    for (int x = 0; x < kWidth; ++x) {
      const std::size_t at = (std::size_t(row) * kWidth + x) * 4;
      bool same = true;
      for (int channel = 0; channel < 3; ++channel) {
        same = same && std::abs(int(a[at + channel]) - int(b[at + channel])) <= 1;
      }
      if (same) continue;
      const bool middle = std::abs(x - kWidth / 2) <= kMiddle && std::abs(row - kHeight / 2) <= kMiddle;
      ++(middle ? difference.inTheMiddle : difference.elsewhere);
    }
  }
  return difference;
}

class BehindViewPixels : public testing::TestWithParam<Holding> {
 protected:
  void SetUp() override {
    const std::string unavailable = shipped_view::WhyNoOpenGL();
    if (!unavailable.empty()) GTEST_SKIP() << unavailable;
    view = std::make_unique<shipped_view::ShippedView>(kWidth, kHeight, GetParam().prepare);
  }
  void TearDown() override { view.reset(); }

  std::unique_ptr<shipped_view::ShippedView> view;
};

TEST_P(BehindViewPixels, UnderTheCrossTheWorldIsSeenNotThePlayerOrWhatItHolds) {
  const std::uint32_t held = view->TakeNearest("pickaxe");
  ASSERT_NE(held, 0u) << "the player did not take the pickaxe lying ahead";
  view->TicksUntilTheGroundIsMade();

  const struct {
    const char* name;
    int camera;
    float below;  // degrees below level
  } looks[] = {{"from behind, looking level", kFromBehind, 0},
               {"from behind, looking down", kFromBehind, 60},
               {"from behind, looking straight down", kFromBehind, 85},
               {"from the eyes, looking level", kFromTheEyes, 0},
               {"from the eyes, looking down", kFromTheEyes, 60}};
  for (const auto& look : looks) {
    // C switches the view as a player does.
    for (int presses = 0; view->CameraMode() != look.camera && presses < 3; ++presses) {
      view->Press(world::AgentInput::ToggleCamera);
    }
    ASSERT_EQ(view->CameraMode(), look.camera) << look.name;
    const float pitch = look.below * kDegrees;
    view->Look({0, -std::sin(pitch), std::cos(pitch)});
    // The hands carry the thing to where the eyes now look.
    view->Tick(1.0 / 60.0, 3);
    ASSERT_EQ(view->Held(), held) << look.name;

    const std::vector<std::uint8_t> seen = view->Draw();
    const std::vector<std::uint8_t> world = view->DrawWithout({view->Player(), held});
    const Difference difference = Compare(seen, world);
    EXPECT_EQ(difference.inTheMiddle, 0) << look.name << ": the player or what it holds covers the cross";
    EXPECT_GT(difference.elsewhere, 0) << look.name << ": the player and what it holds are not drawn";
  }
}

INSTANTIATE_TEST_SUITE_P(Things, BehindViewPixels,
                         testing::Values(Holding{"ShippedPickaxe", {}}, Holding{"OwnLargeModel", OwnLargeModel}),
                         [](const auto& info) { return info.param.name; });

}  // namespace
