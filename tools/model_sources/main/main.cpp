// model_sources <asset folder>: writes the scene sources of the shipped
// models into the folder's "Models" and prints each file written.
#include <exception>
#include <iostream>

#include "tools/model_sources/source_files.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: model_sources <asset folder>\n";
    return 2;
  }
  try {
    for (const auto& file : model_sources::WriteModelSources(argv[1])) std::cout << file.string() << "\n";
  } catch (const std::exception& error) {
    std::cerr << "model_sources: " << error.what() << "\n";
    return 1;
  }
  return 0;
}
