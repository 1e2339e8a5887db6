#pragma once

#include <filesystem>
#include <string>

enum class ReadFileResult { kRead, kMissing, kFailed };

// The whole file; its size bounds the allocation. `error` gets errno when
// the result is not kRead.
ReadFileResult ReadWholeFile(const std::filesystem::path& path, std::string& bytes, int* error = nullptr);
