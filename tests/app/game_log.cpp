/*
 * Reads what a run of the game leaves on disk: whole files, the size of a folder and the frame
 * count at the end of a log. Files are opened in binary mode so that positions and counts refer to
 * real bytes.
 */
#include "tests/app/game_log.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <system_error>

std::string ReadAll(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

size_t CountOf(const std::string& text, const std::string& mark) {
  size_t count = 0;
  // The search goes on one character after the last match began, so overlapping matches count:
  // "aa" stands twice in "aaa".
  for (size_t at = text.find(mark); at != std::string::npos; at = text.find(mark, at + 1)) ++count;
  return count;
}

std::uintmax_t FolderBytes(const std::filesystem::path& folder) {
  std::uintmax_t bytes = 0;
  std::error_code error;
  // The error code ends the walk instead of throwing, so a missing folder gives 0.
  for (auto it = std::filesystem::recursive_directory_iterator(folder, error);
       !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
    if (it->is_regular_file(error)) bytes += it->file_size(error);
  }
  return bytes;
}

std::uint64_t FramesFinished(const std::filesystem::path& frameLog) {
  std::ifstream in(frameLog, std::ios::binary | std::ios::ate);
  if (!in) return 0;
  // The last line is short; a line still being written has no line feed yet.
  const std::streamoff size = in.tellg();
  // Only the last 64 bytes are read, which keeps polling cheap however long the log grows.
  const std::streamoff tail = std::min<std::streamoff>(size, 64);
  std::string text(static_cast<size_t>(tail), '\0');
  in.seekg(size - tail);
  in.read(text.data(), tail);
  // With "12\n13\n1" the last line feed is at 5 and the one before it at 2, so the text from 3 to
  // 5 gives 13 and the unfinished 1 is left out.
  const size_t end = text.rfind('\n');
  if (end == std::string::npos) return 0;
  const size_t before = end == 0 ? std::string::npos : text.rfind('\n', end - 1);
  const size_t start = before == std::string::npos ? 0 : before + 1;
  return std::strtoull(text.substr(start, end - start).c_str(), nullptr, 10);
}

std::filesystem::path FreshFolder(const std::filesystem::path& folder) {
  std::error_code ignored;
  std::filesystem::remove_all(folder, ignored);
  std::filesystem::create_directories(folder);
  return folder;
}
