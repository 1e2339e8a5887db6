#include "world/save_leftovers.h"

#include <errno.h>
#include <unistd.h>

#include <string>
#include <system_error>
#include <vector>

#include "core/file_replace.h"

bool RemoveSaveLeftovers(const std::filesystem::path& folder) {
  std::error_code error;
  std::vector<std::filesystem::path> leftovers;
  for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
    const std::string name = it->path().filename().string();
    const bool uncommitted = name.size() > 12 && name.compare(name.size() - 12, 12, ".journal.new") == 0;
    std::error_code typeError;
    if ((IsReplacementLeftover(name) || uncommitted) && it->is_regular_file(typeError)) leftovers.push_back(it->path());
  }
  bool removed = !error;
  for (const std::filesystem::path& path : leftovers) {
    if (::unlink(path.c_str()) != 0 && errno != ENOENT) removed = false;
  }
  if (!leftovers.empty()) removed = SyncFolder(folder) && removed;
  return removed;
}
