#pragma once

#include "tests/support/scratch_folder.h"
#include "tests/support/wait_until.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <map>
#include <sstream>
#include <string>
#include <system_error>
#include <thread>

#include "core/event_bus.h"
#include "core/task_manager.h"

namespace world_test {

using ScratchFolder = test_support::ScratchFolder;

inline std::string ReadBytes(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

inline void WriteBytes(const std::filesystem::path& file, const std::string& bytes) {
  std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
}

// Every regular file below the folder with its bytes, by relative path.
inline std::map<std::string, std::string> Snapshot(const std::filesystem::path& folder) {
  std::map<std::string, std::string> files;
  for (const auto& item : std::filesystem::recursive_directory_iterator(folder)) {
    if (item.is_regular_file()) files[item.path().lexically_relative(folder).string()] = ReadBytes(item.path());
  }
  return files;
}

using test_support::WaitUntil;

// Runs fn on a task-manager thread and waits for it; a hang (a deadlock)
// becomes a failure that ends the process instead of a test that never ends.
inline void RunWithin(std::chrono::milliseconds timeout, const std::string& what, std::function<void()> fn) {
  auto done = std::make_shared<std::promise<void>>();
  auto finished = done->get_future();
  TaskManager::Instance().CreateThread("World_Test", [fn = std::move(fn), done] {
    try {
      fn();
      done->set_value();
    } catch (...) {
      done->set_exception(std::current_exception());
    }
  });
  if (finished.wait_for(timeout) != std::future_status::ready) {
    ADD_FAILURE() << what << " did not finish within " << timeout.count() << " ms (deadlock)";
    std::_Exit(1);
  }
  finished.get();
}

// Registers the main thread with the task manager before anything else
// does, and gives every test its own world generation so that listeners
// of earlier tests fall silent.
class WorldTest : public ::testing::Test {
 protected:
  WorldTest() {
    TaskManager::Instance();
    EventBus::NextWorldGeneration();
  }
  ~WorldTest() override { EventBus::NextWorldGeneration(); }

  ScratchFolder scratch;
};

}  // namespace world_test
