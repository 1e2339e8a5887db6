#include <gtest/gtest.h>

#include <functional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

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

// Each number is flushed once its frame has been presented, so a reader
// that sees n knows that n frames have read their input.
TEST(MessageLoop, TheFrameLogHasEachFinishedFrameOnALineOfItsOwn) {
  GameHarness harness(R"({"timeScale":1,"maxElapsed":0.1})");
  harness.StartAndInitialize(800, 600);
  WindowProcedure procedure(*harness.game);
  harness.LastDevice().ClearCalls();
  // The frames presented at each flush, beside the text flushed by then.
  struct FlushWatch : std::stringbuf {
    std::function<size_t()> presented;
    std::vector<std::pair<size_t, std::string>> flushes;
    int sync() override {
      flushes.emplace_back(presented(), str());
      return 0;
    }
  } watch;
  watch.presented = [&] { return harness.LastDevice().CallsNamed("Present").size(); };
  std::ostream frameLog(&watch);

  EXPECT_EQ(RunMessageLoop(harness.window, procedure, *harness.game, 3, &frameLog), 0);
  const std::vector<std::pair<size_t, std::string>> expected = {{1, "1\n"}, {2, "1\n2\n"}, {3, "1\n2\n3\n"}};
  EXPECT_EQ(watch.flushes, expected);
}

TEST(MessageLoop, ReturnsTheQuitCode) {
  GameHarness harness;
  harness.StartAndInitialize();
  WindowProcedure procedure(*harness.game);
  harness.window.PostQuitMessage(7);
  EXPECT_EQ(RunMessageLoop(harness.window, procedure, *harness.game, 0), 7);
}

}  // namespace
