// model_converter <scene file> <asset folder> [--dump]: converts one scene
// file (any format a reader of the scene toolkit takes) into the asset
// folder's "<name>.cmf", a ".mat" per material and the model's asset entity,
// and prints each file written. The work is the converter's; this is only
// its command line.
#include <cstdio>
#include <exception>
#include <filesystem>
#include <iostream>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "tools/converter/zev/zev_model_converter.h"
#include "world/asset_entity_manager.h"

namespace {

int ConverterUsage() {
  std::fprintf(stderr, "usage: model_converter <scene file> <asset folder> [--dump]\n");
  return 2;
}

bool IsReadableFile(const std::filesystem::path& path) {
  std::error_code error;
  return std::filesystem::is_regular_file(path, error);
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> paths;
  bool dump = false;
  for (int i = 1; i < argc; ++i) {
    const std::string argument = argv[i];
    if (argument == "--dump") {
      dump = true;
    } else if (argument.starts_with("--")) {
      return ConverterUsage();
    } else {
      paths.push_back(argument);
    }
  }
  if (paths.size() != 2) return ConverterUsage();
  const std::filesystem::path source = paths[0];
  const std::filesystem::path folder = paths[1];
  // A missing file is an error here: no "error.zev" stands in for it.
  if (!IsReadableFile(source)) {
    std::fprintf(stderr, "model_converter: cannot read %s\n", source.string().c_str());
    return 1;
  }

  try {
    ZevModelConverter converter(folder);
    if (dump) {
      converter.SetDumpOutput([](std::string_view text) { std::cout << text << '\n'; });
    } else {
      converter.SetDumpOutput({});
    }
    // Converted before the folder is touched, so a file that cannot be
    // converted leaves the folder as it was.
    std::shared_ptr<geometry::CMF> model = converter.ImportZev(source, nullptr);
    if (!ZevModelConverter::HoldsGeometry(*model)) {
      std::fprintf(stderr, "model_converter: %s holds no mesh; nothing written\n", source.string().c_str());
      return 1;
    }

    std::filesystem::create_directories(folder);
    AssetEntityManager assets(folder);
    ZevModelConverter::EnsureModelAsset(&assets, model->GetName());
    ModelConverter::WriteModelFiles(*model, folder);
    if (!assets.Save()) throw std::runtime_error("could not save the asset entities in " + folder.string());

    std::cout << (folder / (model->GetName() + ".cmf")).string() << '\n';
    for (const auto& [name, material] : model->GetMaterials()) {
      if (material) std::cout << (folder / (material->name + ".mat")).string() << '\n';
    }
    return 0;
  } catch (const std::exception& error) {
    std::fprintf(stderr, "%s\n", error.what());
    return 1;
  }
}
