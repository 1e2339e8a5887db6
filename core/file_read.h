#pragma once

#include <cstdint>
#include <filesystem>
#include <limits>
#include <string>
#include <string_view>

class AnchoredFolder;

enum class ReadFileResult { kRead, kMissing, kFailed };

// The whole file; its size bounds the allocation, and a file larger than
// `maxBytes` is not read (kFailed, EFBIG). `error` gets errno when the
// result is not kRead.
ReadFileResult ReadWholeFile(const std::filesystem::path& path, std::string& bytes, int* error = nullptr,
                             std::uint64_t maxBytes = std::numeric_limits<std::uint64_t>::max());
// The same for the file `name` of a saved folder, never through a link.
ReadFileResult ReadWholeFile(const AnchoredFolder& folder, std::string_view name, std::string& bytes,
                             int* error = nullptr, std::uint64_t maxBytes = std::numeric_limits<std::uint64_t>::max());
