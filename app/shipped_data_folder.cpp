/*
 * Takes the marker file's first line as the path; an unreadable file, an empty line or a relative
 * path all give an empty result.
 */
#include "app/shipped_data_folder.h"

#include <string>

#include "core/file_read.h"

std::filesystem::path ShippedDataFolder(const std::filesystem::path& gameFolder) {
  std::string text;
  // A path, not a file of any size.
  if (ReadWholeFile(gameFolder / ".shipped-from", text, nullptr, 64 * 1024) != ReadFileResult::kRead) return {};
  const std::string line = text.substr(0, text.find('\n'));
  const std::filesystem::path folder(line);
  return folder.is_absolute() ? folder : std::filesystem::path();
}
