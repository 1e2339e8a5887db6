#include "core/file_read.h"

#include <errno.h>

#include <cstdint>

#include "core/durable_file.h"

ReadFileResult ReadWholeFile(const std::filesystem::path& path, std::string& bytes, int* error) {
  const auto fail = [error](int value, ReadFileResult result) {
    if (error) *error = value;
    return result;
  };
  DurableFile file(path, DurableFile::Mode::kRead);
  if (!file.IsOpen()) {
    return fail(file.LastError(), file.LastError() == ENOENT ? ReadFileResult::kMissing : ReadFileResult::kFailed);
  }
  uint64_t size = 0;
  if (!file.GetSize(size)) return fail(file.LastError(), ReadFileResult::kFailed);
  std::string content(size, '\0');
  if (!file.ReadAt(0, content.data(), content.size())) return fail(file.LastError(), ReadFileResult::kFailed);
  bytes = std::move(content);
  return ReadFileResult::kRead;
}
