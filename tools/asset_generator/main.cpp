// Regenerates the shipped shaders, textures and fonts:
//   asset_generator [<asset folder> [<font.ttf>]]
// Defaults: data/Assets and data/Fonts/DejaVuSansCondensed-Bold.ttf, run from
// the repository's folder.
#include <exception>
#include <filesystem>
#include <iostream>

#include "tools/asset_generator/generator.h"

int main(int argc, char** argv) {
  std::filesystem::path assets = argc > 1 ? argv[1] : "data/Assets";
  std::filesystem::path font = argc > 2 ? argv[2] : "data/Fonts/DejaVuSansCondensed-Bold.ttf";
  try {
    asset_generator::GenerateAssets(assets, font);
  } catch (const std::exception& error) {
    std::cerr << "asset_generator: " << error.what() << "\n";
    return 1;
  }
  for (const auto& name : asset_generator::GeneratedFileNames()) std::cout << (assets / name).string() << "\n";
  return 0;
}
