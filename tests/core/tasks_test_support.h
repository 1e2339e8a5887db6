#pragma once

#include "tests/support/scratch_folder.h"
#include "tests/support/wait_until.h"

#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <system_error>
#include <thread>

namespace tasks_test {

using ScratchFolder = test_support::ScratchFolder;

inline void WriteText(const std::filesystem::path& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

inline std::string ReadText(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

using test_support::WaitUntil;

// Long enough for a thread that wrongly skips a wait to get through it.
inline void GiveOtherThreadsTime() { std::this_thread::sleep_for(std::chrono::milliseconds(50)); }

}  // namespace tasks_test
