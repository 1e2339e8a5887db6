#include "core/debug_log.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/debug_output.h"
#include "tests/support/scratch_folder.h"

namespace {

class DebugLogTest : public ::testing::Test {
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

TEST_F(DebugLogTest, DebugLogWritesTheTextAndALineEnd) {
  DebugLog("script error: line 3");
  DebugLog("");
  EXPECT_EQ(Logged(), "script error: line 3\n\n");
}

TEST_F(DebugLogTest, ShowErrorFramesTheTextWithBanners) {
  const std::string banner = "!*!*!*!*!*!*!*!*!*!*!*!*!*!*!*!*!*!*!*!*!*!*!*!\n";
  ASSERT_EQ(banner.size(), 48u);
  ShowError("Could not load world");
  EXPECT_EQ(Logged(), banner + "Could not load world\n" + banner);
}

}  // namespace
