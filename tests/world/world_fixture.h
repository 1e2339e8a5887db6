#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>

#include "world_test_support.h"

namespace world_test {

// Every path below the folder, folders included, relative to it.
inline std::set<std::string> ListTree(const std::filesystem::path& folder) {
  std::set<std::string> paths;
  if (!std::filesystem::exists(folder)) return paths;
  for (const auto& item : std::filesystem::recursive_directory_iterator(folder)) {
    paths.insert(item.path().lexically_relative(folder).string());
  }
  return paths;
}

inline void WriteText(const std::filesystem::path& file, const std::string& text) {
  std::filesystem::create_directories(file.parent_path());
  std::ofstream(file, std::ios::binary | std::ios::trunc) << text;
}

// A scratch folder with a world template ("Template") and a saves folder
// ("Saves"); worlds made here use that template.
class WorldFolderTest : public WorldTest {
 protected:
  std::filesystem::path Saves() const { return scratch.path / "Saves"; }
  std::filesystem::path Template() const { return scratch.path / "Template"; }

  void WriteTemplate(const std::string& worldJson) { WriteText(Template() / "world.json", worldJson); }
  void WriteSystemConfig(const std::string& registrationName, const std::string& json) {
    WriteText(Template() / "System" / (registrationName + ".json"), json);
  }
};

}  // namespace world_test
