// From behind, the camera looks along the player's own line of sight, so
// the cross sits on the player's ball and on what it carries before its
// eyes. In a world made from the shipped data, holding the shipped pickaxe
// or a player's own 12.7 m model, looking level and down: the pixels under
// the cross are those of the same frame drawn without the player, while
// the player and what it holds are still drawn elsewhere; from the eyes,
// the same. What is held stays in sight from behind: of the pixels it
// covers round the cross, drawn whole, a share still shows it.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <ostream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "render/render_system.h"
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

bool SamePixel(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b, std::size_t at) {
  for (int channel = 0; channel < 3; ++channel) {
    if (std::abs(int(a[at + channel]) - int(b[at + channel])) > 1) return false;
  }
  return true;
}

bool InTheMiddle(int x, int row) { return std::abs(x - kWidth / 2) <= kMiddle && std::abs(row - kHeight / 2) <= kMiddle; }

Difference Compare(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b) {
  Difference difference;
  for (int row = 0; row < kHeight; ++row) {
    for (int x = 0; x < kWidth; ++x) {
      if (SamePixel(a, b, (std::size_t(row) * kWidth + x) * 4)) continue;
      ++(InTheMiddle(x, row) ? difference.inTheMiddle : difference.elsewhere);
    }
  }
  return difference;
}

// Of the pixels in the middle where `whole` (the held thing drawn whole)
// differs from `bare` (nothing held), how many `seen` shows as `whole` does,
// and how many there are.
std::pair<int, int> ShownInTheMiddle(const std::vector<std::uint8_t>& seen, const std::vector<std::uint8_t>& whole,
                                     const std::vector<std::uint8_t>& bare) {
  int shown = 0, covered = 0;
  for (int row = 0; row < kHeight; ++row) {
    for (int x = 0; x < kWidth; ++x) {
      const std::size_t at = (std::size_t(row) * kWidth + x) * 4;
      if (!InTheMiddle(x, row) || SamePixel(whole, bare, at)) continue;
      ++covered;
      if (SamePixel(seen, whole, at)) ++shown;
    }
  }
  return {shown, covered};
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

TEST_P(BehindViewPixels, UnderTheCrossTheWorldIsSeenNotThePlayerAndWhatItHoldsStaysInSight) {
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
    EXPECT_EQ(Compare(seen, view->DrawWithout({view->Player()})).inTheMiddle, 0)
        << look.name << ": the player covers the cross";
    EXPECT_GT(Compare(seen, world).elsewhere, 0) << look.name << ": the player and what it holds are not drawn";
    if (look.camera != kFromBehind) {
      EXPECT_EQ(Compare(seen, world).inTheMiddle, 0) << look.name << ": what is held covers the cross";
      continue;
    }
    view->Get().GetRenderSystem()->SetSeeThroughMiddle(false);
    const std::vector<std::uint8_t> whole = view->DrawWithout({view->Player()});
    view->Get().GetRenderSystem()->SetSeeThroughMiddle(true);
    const auto [shown, covered] = ShownInTheMiddle(seen, whole, world);
    std::printf("%s: what is held shows in %d of the %d pixels it covers round the cross\n", look.name, shown,
                covered);
    if (look.below == 0) {
      ASSERT_GT(covered, 0) << look.name << ": nothing held stands before the cross";
    }
    if (covered > 0) {
      EXPECT_GT(shown, covered / 3) << look.name << ": what is held is not seen round the cross";
      EXPECT_LT(shown, covered * 2 / 3) << look.name << ": what is held hides the cross";
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Things, BehindViewPixels,
                         testing::Values(Holding{"ShippedPickaxe", {}}, Holding{"OwnLargeModel", OwnLargeModel}),
                         [](const auto& info) { return info.param.name; });

}  // namespace
