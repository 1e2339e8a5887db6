/*
 * Checks the exact bytes that DebugLog and ShowError put into the log file, read back through the
 * capture fixture.
 */
#include "core/debug_log.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "tests/core/debug_log_capture.h"

namespace {

using DebugLogTest = DebugLogCapture;

TEST_F(DebugLogTest, DebugLogWritesTheTextAndALineEnd) {
  DebugLog("script error: line 3");
  // An empty text still produces its line end, hence the second newline expected below.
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
