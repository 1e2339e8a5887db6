#pragma once

#include "tests/support/scratch_folder.h"

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>

#include "platform/debug_output.h"

namespace entity_test {

using ScratchFolder = test_support::ScratchFolder;

inline std::string ReadText(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Writes the file, creating its folders.
inline void WriteText(const std::filesystem::path& path, const std::string& text) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
}

// Names of the entries below `folder`, relative to it, folders marked with a trailing "/".
inline std::set<std::string> ListTree(const std::filesystem::path& folder) {
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
    std::string name = std::filesystem::relative(entry.path(), folder).generic_string();
    names.insert(entry.is_directory() ? name + "/" : name);
  }
  return names;
}

// Copies the diagnostic output of its lifetime into a file that the test reads.
class LogCapture {
 public:
  LogCapture() { platform::SetDebugLogFile(folder.path / "log.txt"); }
  ~LogCapture() { platform::CloseDebugLogFile(); }
  std::string Text() const { return ReadText(folder.path / "log.txt"); }

 private:
  ScratchFolder folder;
};

}  // namespace entity_test
