/*
 * Exercises the debug output, which writes messages to standard error and, while one is set, to a
 * log file too. The log file is state of the whole process, so the fixture closes it after each
 * test. Tests compare complete file contents, which shows order, appending and lost messages
 * alike.
 */
#include "platform/debug_output.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/scratch_folder.h"

namespace {

// A file that cannot be opened yields an empty string, so a missing log fails the comparison and
// raises no error.
std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Points standard error at a file while it lives.
class StderrRedirect {
 public:
  explicit StderrRedirect(const std::filesystem::path& path) : saved_(dup(STDERR_FILENO)) {
    FILE* file = std::fopen(path.c_str(), "w");
    if (file == nullptr) return;
    dup2(fileno(file), STDERR_FILENO);
    // Closes only the extra descriptor; the copy made by dup2 keeps the file open as standard
    // error.
    std::fclose(file);
  }
  ~StderrRedirect() {
    dup2(saved_, STDERR_FILENO);
    close(saved_);
  }

 private:
  int saved_;
};

class DebugOutputTest : public ::testing::Test {
 protected:
  // Runs before the members are destroyed, and also after a failed assertion, so the log is closed
  // before scratch_ goes.
  void TearDown() override { platform::CloseDebugLogFile(); }
  test_support::ScratchFolder scratch_;
  // Must stay below scratch_, whose path it reads during construction.
  std::filesystem::path dir_ = scratch_.Path();
};

TEST_F(DebugOutputTest, MessagesGoToStandardError) {
  std::filesystem::path captured = dir_ / "stderr.txt";
  {
    StderrRedirect redirect(captured);
    platform::WriteDebugOutput("to stderr\n");
    platform::WriteDebugOutput("second\n");
  }
  EXPECT_EQ(ReadFile(captured), "to stderr\nsecond\n");
}

TEST_F(DebugOutputTest, LogFileAppendsAndCanBeSwitchedOff) {
  std::filesystem::path log = dir_ / "log.txt";
  // The temporary stream is flushed and closed at the end of this statement, before the log is
  // opened for appending.
  std::ofstream(log) << "earlier\n";
  ASSERT_TRUE(platform::SetDebugLogFile(log));
  platform::WriteDebugOutput("one\n");
  platform::WriteDebugOutput("two\n");
  platform::CloseDebugLogFile();
  platform::WriteDebugOutput("not logged\n");
  EXPECT_EQ(ReadFile(log), "earlier\none\ntwo\n");
}

TEST_F(DebugOutputTest, UnopenableLogFileKeepsThePreviousOne) {
  std::filesystem::path log = dir_ / "log.txt";
  ASSERT_TRUE(platform::SetDebugLogFile(log));
  EXPECT_FALSE(platform::SetDebugLogFile(dir_ / "missing-folder" / "log.txt"));
  platform::WriteDebugOutput("still here\n");
  // The log is still open here, so a message has to reach the file without waiting for a close.
  EXPECT_EQ(ReadFile(log), "still here\n");
}

TEST_F(DebugOutputTest, MessagesFromManyThreadsStayWhole) {
  std::filesystem::path log = dir_ / "log.txt";
  ASSERT_TRUE(platform::SetDebugLogFile(log));
  const int threads = 8, perThread = 200;
  // Long messages make it likelier that unsynchronised writes would break into each other.
  const std::string filler(300, 'x');
  StderrRedirect quiet("/dev/null");
  std::vector<std::thread> workers;
  for (int t = 0; t < threads; ++t)
    workers.emplace_back([&, t] {
      for (int i = 0; i < perThread; ++i)
        platform::WriteDebugOutput("<" + std::to_string(t) + ":" + std::to_string(i) + filler + ">\n");
    });
  for (auto& w : workers) w.join();

  std::istringstream lines(ReadFile(log));
  std::set<std::string> seen;
  std::string line;
  while (std::getline(lines, line)) {
    ASSERT_EQ(line.front(), '<') << line;
    ASSERT_EQ(line.back(), '>') << line;
    // A second opening bracket would mean that two messages share a line.
    ASSERT_EQ(line.find('<', 1), std::string::npos) << line;
    seen.insert(line);
  }
  // Thread and message number make each of the 1600 lines distinct, so a lost one lowers the
  // count.
  EXPECT_EQ(seen.size(), static_cast<size_t>(threads * perThread));
}

}  // namespace
