#include <gtest/gtest.h>

#include <string>

#include "app/entry.h"
#include "app/game.h"
#include "app/window_procedure.h"
#include "tests/app/game_harness.h"

namespace {

using platform::Message;
using platform::MessageKind;

TEST(MessageLoop, ABusyQueueIsDrainedBeforeAnyTickAndCloseEndsWithZero) {
  GameHarness harness(R"({"timeScale":1,"maxElapsed":0.1})");
  harness.StartAndInitialize(800, 600);
  WindowProcedure procedure(*harness.game);
  for (int i = 0; i < 20; ++i) harness.window.Post(platform::MakeMouseMessage(MessageKind::MouseMove, i, i));
  harness.window.Post(Message{MessageKind::Close});
  harness.LastDevice().ClearCalls();

  // Close destroys the window, Destroy posts Quit: the queue never empties, so no frame runs.
  EXPECT_EQ(RunMessageLoop(harness.window, procedure, *harness.game, 0), 0);
  EXPECT_TRUE(harness.LastDevice().CallsNamed("Present").empty());
  EXPECT_TRUE(harness.window.destroyed());
}

TEST(MessageLoop, TheQuitHookClosesTheWindowAfterThatManyFrames) {
  GameHarness harness(R"({"timeScale":1,"maxElapsed":0.1})");
  harness.StartAndInitialize(800, 600);
  WindowProcedure procedure(*harness.game);
  harness.LastDevice().ClearCalls();

  EXPECT_EQ(RunMessageLoop(harness.window, procedure, *harness.game, 3), 0);
  EXPECT_EQ(harness.LastDevice().CallsNamed("Present").size(), 3u);
  EXPECT_TRUE(harness.window.destroyed());
}

TEST(MessageLoop, ReturnsTheQuitCode) {
  GameHarness harness;
  harness.StartAndInitialize();
  WindowProcedure procedure(*harness.game);
  harness.window.PostQuitMessage(7);
  EXPECT_EQ(RunMessageLoop(harness.window, procedure, *harness.game, 0), 7);
}

}  // namespace
