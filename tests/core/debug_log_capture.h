#pragma once
// A test whose diagnostic output also goes to a log file it can read back.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/debug_output.h"
#include "tests/support/scratch_folder.h"

class DebugLogCapture : public ::testing::Test {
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
