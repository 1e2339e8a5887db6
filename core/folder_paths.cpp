/*
 * Lexical path helpers that normalise a path and test containment part by part, so /a/bc does not
 * count as inside /a/b.
 */
#include "core/folder_paths.h"

#include <algorithm>
#include <iterator>
#include <system_error>

std::filesystem::path AbsoluteNormal(const std::filesystem::path& path) {
  std::error_code ignored;
  std::filesystem::path absolute = std::filesystem::absolute(path, ignored);
  // On an error absolute() gives an empty path, so the given one is normalised instead.
  return (absolute.empty() ? path : absolute).lexically_normal();
}

bool IsInsideFolder(const std::filesystem::path& path, const std::filesystem::path& folder) {
  auto [folderAt, pathAt] = std::mismatch(folder.begin(), folder.end(), path.begin(), path.end());
  // A trailing separator of the folder normalises to an empty last part.
  return folderAt == folder.end() || (std::next(folderAt) == folder.end() && folderAt->empty());
}
