/*
 * Judges names by their text alone, without touching the disk.
 */
#include "core/file_names.h"

bool IsPlainEntryName(std::string_view name) {
  if (name.empty() || name == "." || name == "..") return false;
  // The explicit length 3 keeps the NUL in the set; a plain literal would end before it.
  return name.find_first_of(std::string_view("/\\\0", 3)) == std::string_view::npos;
}

bool IsPathInsideFolder(std::string_view path) {
  if (path.empty() || path.find('\0') != std::string_view::npos) return false;
  if (path.front() == '/' || path.front() == '\\') return false;
  if (path.size() >= 2 && path[1] == ':') return false;
  std::size_t start = 0;
  // Takes one component at a time: "a/../b" is refused at its second, while "a/..b" passes.
  while (start <= path.size()) {
    std::size_t end = path.find_first_of("/\\", start);
    if (end == std::string_view::npos) end = path.size();
    if (path.substr(start, end - start) == "..") return false;
    start = end + 1;
  }
  return true;
}

// "maps/town.v2.json/" gives "town"; a name that starts with a dot gives an empty string.
std::string FileNameUpToFirstDot(const std::filesystem::path& p) {
  std::string name = p.string();
  while (!name.empty() && (name.back() == '/' || name.back() == '\\')) name.pop_back();
  std::size_t separator = name.find_last_of("/\\");
  if (separator != std::string::npos) name.erase(0, separator + 1);
  std::size_t dot = name.find('.');
  if (dot != std::string::npos) name.erase(dot);
  return name;
}
