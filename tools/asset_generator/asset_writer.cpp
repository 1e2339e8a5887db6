/*
 * Replaces a file's whole contents in one atomic step; the byte overload copies its data into a
 * string and takes the text path, where a failed replace becomes a std::runtime_error naming the
 * file.
 */
#include "tools/asset_generator/asset_writer.h"

#include <stdexcept>
#include <string_view>

#include "core/file_error.h"
#include "core/file_replace.h"

namespace asset_generator {

void WriteFileAtomically(const std::filesystem::path& file, const std::vector<std::uint8_t>& bytes) {
  WriteFileAtomically(file, std::string(bytes.begin(), bytes.end()));
}

void WriteFileAtomically(const std::filesystem::path& file, const std::string& text) {
  int error = 0;
  if (!ReplaceFileAtomically(file, std::string_view(text), &error)) {
    throw std::runtime_error(file.string() + ": cannot replace: " + DescribeFileError(error));
  }
}

}  // namespace asset_generator
