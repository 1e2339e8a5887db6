// How far a flying player glides on after the keys are let go at full
// speed, in a new world made from the shipped data folder as it is, the
// game's frame driven at 60, 20 and 10 frames a second: W held through the
// game's window procedure until the speed holds, then let go. The README
// gives the way.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "app/window_procedure.h"
#include "platform/message.h"
#include "tests/app/game_harness.h"
#include "tests/app/own_model_sources.h"
#include "tests/app/player_hands.h"
#include "tests/app/small_new_world.h"

namespace fs = std::filesystem;
using platform::math::float3;

namespace {

class Glide : public ::testing::Test {
 protected:
  void SetUp() override {
    FillSmallGameFolder(harness);
    // The shipped world, not the small one.
    fs::copy_file(fs::path(PROJECT_DATA_DIR) / "Config" / "World" / "world.json",
                  harness.folder.path() / "Config" / "World" / "world.json", fs::copy_options::overwrite_existing);
    ASSERT_NO_THROW(harness.StartAndInitialize(800, 600));
    ASSERT_NO_FATAL_FAILURE(StartNewWorld(harness));
  }
  void TearDown() override { harness.Stop(); }

  void Key(platform::MessageKind kind, int key) {
    WindowProcedure procedure(*harness.game);
    procedure.Handle(harness.window, platform::MakeKeyMessage(kind, key, false, false));
  }

  // The way flown after W, held at `rate` frames a second until the speed
  // holds, is let go, until the player stops.
  float GlideAt(double rate) {
    const double frame = 1.0 / rate;
    const float3 start{200, 120, 200};
    player_hands::PutEyeAt(harness, start);
    player_hands::LookAt(harness, start + float3{1, 0, 0});
    harness.Frame(frame);
    Key(platform::MessageKind::KeyDown, 'W');
    float3 last = player_hands::Eye(harness);
    float speed = 0;
    for (int step = 0; step < 20 * rate; ++step) {
      harness.Frame(frame);
      const float3 now = player_hands::Eye(harness);
      const float moved = platform::math::Length(now - last) / static_cast<float>(frame);
      last = now;
      if (step > 2 && moved > 1 && std::abs(moved - speed) < 0.001f * moved) break;
      speed = moved;
    }
    std::printf("at %.0f frames a second: flying at %.2f m/s\n", rate, static_cast<double>(speed));
    Key(platform::MessageKind::KeyUp, 'W');
    const float3 letGo = player_hands::Eye(harness);
    for (int step = 0; step < 30 * rate; ++step) {
      harness.Frame(frame);
      const float3 now = player_hands::Eye(harness);
      const bool still = platform::math::Length(now - last) < 0.001f;
      last = now;
      if (still) break;
    }
    const float glide = platform::math::Length(last - letGo);
    std::printf("at %.0f frames a second: glides %.2f m\n", rate, static_cast<double>(glide));
    return glide;
  }

  GameHarness harness{own_model::ReadBytes(fs::path(PROJECT_DATA_DIR) / "Config" / "Game" / "game.json")};
};

TEST_F(Glide, AFlyerGlidesAsFarAsTheReadmeSaysAtAnyFrameRate) {
  for (const double rate : {60.0, 20.0, 10.0}) {
    SCOPED_TRACE(::testing::Message() << rate << " frames a second");
    // The README: some 7.5 m from full speed, alike at any frame rate.
    EXPECT_NEAR(GlideAt(rate), 7.5f, 0.5f);
  }
}

}  // namespace
