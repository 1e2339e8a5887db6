/*
 * Judges an asset path by its text alone, without touching the disk.
 */
#include "assets/manager/asset_paths.h"

bool IsPathInsideFolder(std::string_view path) {
  if (path.empty() || path.find('\0') != std::string_view::npos) return false;
  if (path.front() == '/' || path.front() == '\\') return false;
  if (path.size() >= 2 && path[1] == ':') return false;
  std::size_t start = 0;
  while (start <= path.size()) {
    std::size_t end = path.find_first_of("/\\", start);
    if (end == std::string_view::npos) end = path.size();
    // Only a whole component counts: "a..b/c" passes, while "a/../b" fails at its second
    // component.
    if (path.substr(start, end - start) == "..") return false;
    start = end + 1;
  }
  return true;
}
