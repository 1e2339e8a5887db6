// asset_writer <asset folder>: writes the sample models into the folder.
#include <exception>
#include <iostream>

#include "tools/asset_writer/sample_assets.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: asset_writer <asset folder>\n";
    return 2;
  }
  try {
    asset_writer::WriteSampleAssets(argv[1]);
  } catch (const std::exception& error) {
    std::cerr << "asset_writer: " << error.what() << "\n";
    return 1;
  }
  return 0;
}
