#pragma once

#include <filesystem>
#include <string_view>

namespace GUI {

// True for a non-empty relative path without "..", a root or a NUL: joined
// to a folder, it names something inside that folder.
inline bool IsInsideFolder(std::string_view name) {
  if (name.empty() || name.find('\0') != std::string_view::npos) return false;
  const std::filesystem::path path(name);
  if (path.is_absolute() || path.has_root_path()) return false;
  for (const auto& part : path) {
    if (part == "..") return false;
  }
  return true;
}

}  // namespace GUI
