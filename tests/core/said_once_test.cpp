#include "core/said_once.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/debug_output.h"
#include "tests/support/scratch_folder.h"

namespace {

class SaidOnceTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(platform::SetDebugLogFile(dir_ / "log.txt")); }
  void TearDown() override { platform::CloseDebugLogFile(); }
  std::string Logged() const {
    std::ifstream in(dir_ / "log.txt", std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
  }
  test_support::ScratchFolder scratch_;
  std::filesystem::path dir_ = scratch_.Path();
};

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
  std::atomic<int> written = 0;
  std::vector<std::thread> threads;
  for (int i = 0; i < 8; ++i) {
    threads.emplace_back([&] {
      for (int k = 0; k < 100; ++k) written += SayOnce("said once: from every thread") ? 1 : 0;
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(written.load(), 1);
  EXPECT_EQ(Logged(), "said once: from every thread\n");
}

}  // namespace
