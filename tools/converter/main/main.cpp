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

#include "scene/core/zev_manager.h"
#include "tools/converter/zev/zev_model_converter.h"
#include "tools/zevimport/command_line.h"
#include "world/asset_entity_manager.h"

namespace {

constexpr char kProgram[] = "model_converter";
constexpr char kUsage[] = "model_converter <scene file> <asset folder> [--dump]";

constexpr char kOptions[] =
    "Converts one scene file, in any format a reader of the scene toolkit takes,\n"
    "into the game's files in the asset folder (created when missing): <name>.cmf,\n"
    "a .mat per material and the model's asset entity; prints the path of each\n"
    "model and material file written. The file is converted before anything is\n"
    "written, so a refused file leaves the folder as it was.\n"
    "\n"
    "options:\n"
    "  --dump     print the scene and material dumps to standard output\n"
    "  --formats  list the readers and writers and exit\n"
    "  --help     print this text and exit\n"
    "  --version  print the version and exit\n";

constexpr char kExitCodes[] =
    "exit codes:\n"
    "  0  converted\n"
    "  1  the file is missing, cannot be imported, holds no model, or names a\n"
    "     model or material that is no plain file name; the folder is unchanged\n"
    "  2  a bad command line: an unknown option, not two paths, or an extension\n"
    "     no reader takes; nothing is read or written\n";

int ConverterUsage(const std::string& problem) { return RefuseArgument(kProgram, problem, kUsage); }

bool IsReadableFile(const std::filesystem::path& path) {
  std::error_code error;
  return std::filesystem::is_regular_file(path, error);
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> paths;
  bool dump = false;
  CommonRequests asked;
  for (int i = 1; i < argc; ++i) {
    const std::string argument = argv[i];
    if (argument == "--dump") {
      dump = true;
    } else if (asked.Take(argument)) {
    } else if (argument.size() > 1 && argument[0] == '-') {
      return ConverterUsage("unknown option " + argument);
    } else {
      paths.push_back(argument);
    }
  }
  const int answered = asked.Answer({kProgram, kUsage, kOptions, kExitCodes});
  if (answered >= 0) return answered;
  if (paths.size() < 2) return ConverterUsage(paths.empty() ? "missing scene file and asset folder" : "missing asset folder");
  if (paths.size() > 2) return ConverterUsage("unexpected argument " + paths[2]);
  {
    ZevManager* manager = ZevManager::Create();
    const bool readable = ReaderForPath(*manager->GetIOPluginRegistry(), paths[0]) >= 0;
    const std::string extensions = ReadableExtensions(*manager->GetIOPluginRegistry());
    manager->Destroy();
    if (!readable) {
      return ConverterUsage("no reader takes " + ExtensionNamed(paths[0]) + " (" + paths[0] + "); readable: " +
                            extensions);
    }
  }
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
