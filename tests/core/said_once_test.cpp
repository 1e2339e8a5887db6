/*
 * Checks that SayOnce writes a line to the debug log only the first time it is asked, returning
 * true for that call and false for repeats, even from many threads.
 */
#include "core/said_once.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "tests/core/debug_log_capture.h"

namespace {

using SaidOnceTest = DebugLogCapture;

TEST_F(SaidOnceTest, EachLineIsWrittenTheFirstTimeOnly) {
  EXPECT_TRUE(SayOnce("said once: no \"agent\" among the game's assets"));
  EXPECT_FALSE(SayOnce("said once: no \"agent\" among the game's assets"));
  EXPECT_TRUE(SayOnce("said once: no \"Dirt\" among the game's assets"));
  EXPECT_FALSE(SayOnce("said once: no \"agent\" among the game's assets"));
  EXPECT_EQ(Logged(),
            "said once: no \"agent\" among the game's assets\n"
            "said once: no \"Dirt\" among the game's assets\n");
}

TEST_F(SaidOnceTest, ManyThreadsAskingAtOnceWriteTheLineOnce) {
  // Counts the calls that returned true: of 8 * 100 = 800, exactly one may.
  std::atomic<int> written = 0;
  std::vector<std::thread> threads;
  for (int i = 0; i < 8; ++i) {
    threads.emplace_back([&] {
      for (int k = 0; k < 100; ++k) written += SayOnce("said once: from every thread") ? 1 : 0;
    });
  }
  // Joining first makes the count and the log final before they are read.
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(written.load(), 1);
  EXPECT_EQ(Logged(), "said once: from every thread\n");
}

}  // namespace
