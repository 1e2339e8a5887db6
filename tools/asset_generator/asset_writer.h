#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace asset_generator {

// Writes a file through a temporary beside it, so a reader never sees half of it.
void WriteFileAtomically(const std::filesystem::path& file, const std::vector<std::uint8_t>& bytes);
void WriteFileAtomically(const std::filesystem::path& file, const std::string& text);

}  // namespace asset_generator
