#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace asset_generator {

// Pixel sizes of the menu fonts shipped as "Impact_<size>.spritefont"; the
// fallback "impact_16.spritefont" is size 16.
const std::vector<int>& FontSizes();

// Names of every file GenerateAssets writes, relative to the asset folder.
std::vector<std::string> GeneratedFileNames();

// Writes the shaders, preset textures and fonts into `assetsFolder` from the
// TrueType font `fontFile`. Output is the same bytes on every run.
void GenerateAssets(const std::filesystem::path& assetsFolder, const std::filesystem::path& fontFile);

}  // namespace asset_generator
