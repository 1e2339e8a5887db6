/*
 * Opens a file by path or by its name in an anchored folder, then reads it whole through the
 * shared ReadAll, which tells a missing file from other failures.
 */
#include "core/file_read.h"

#include <errno.h>

#include "core/anchored_folder.h"
#include "core/durable_file.h"

namespace {

ReadFileResult ReadAll(DurableFile& file, std::string& bytes, int* error, std::uint64_t maxBytes) {
  const auto fail = [error](int value, ReadFileResult result) {
    if (error) *error = value;
    return result;
  };
  if (!file.IsOpen()) {
    return fail(file.LastError(), file.LastError() == ENOENT ? ReadFileResult::kMissing : ReadFileResult::kFailed);
  }
  std::uint64_t size = 0;
  if (!file.GetSize(size)) return fail(file.LastError(), ReadFileResult::kFailed);
  // Checked before the string is allocated; a size equal to maxBytes is still read.
  if (size > maxBytes) return fail(EFBIG, ReadFileResult::kFailed);
  // Filled apart from `bytes`, so the caller's string is unchanged on failure. A file that shrinks
  // after GetSize fails the read with ENODATA.
  std::string content(size, '\0');
  if (!file.ReadAt(0, content.data(), content.size())) return fail(file.LastError(), ReadFileResult::kFailed);
  bytes = std::move(content);
  return ReadFileResult::kRead;
}

}  // namespace

ReadFileResult ReadWholeFile(const std::filesystem::path& path, std::string& bytes, int* error,
                             std::uint64_t maxBytes) {
  DurableFile file(path, DurableFile::Mode::kRead);
  return ReadAll(file, bytes, error, maxBytes);
}

ReadFileResult ReadWholeFile(const AnchoredFolder& folder, std::string_view name, std::string& bytes, int* error,
                             std::uint64_t maxBytes) {
  DurableFile file(folder, name, DurableFile::Mode::kRead);
  return ReadAll(file, bytes, error, maxBytes);
}
