#pragma once

#include <filesystem>

// The path made absolute (from the working folder) and lexically normal;
// as given when that fails.
std::filesystem::path AbsoluteNormal(const std::filesystem::path& path);

// Whether `path` is `folder` or lies below it; both absolute and normal.
bool IsInsideFolder(const std::filesystem::path& path, const std::filesystem::path& folder);
