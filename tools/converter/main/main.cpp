// model_converter <scene file> <asset folder> [--dump]: converts one scene
// file (any format a reader of the scene toolkit takes) into the asset
// folder's "<name>.cmf", a ".mat" per material and the model's asset entity,
// and prints each file written. The work is the converter's; this is only
// its command line.
#include <cstdio>
#include <exception>
#include <filesystem>
#include <iostream>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "assets/entity.h"
#include "scene/core/zev_manager.h"
#include "tools/converter/shipped_models.h"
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
    "model and material file written. A texture from outside the folder is copied\n"
    "into its Textures/<name>/, from where the scene names it or from beside the\n"
    "scene file, and the materials name that copy. The game converts the sources\n"
    "of its Models folder the same way at every start. The file is converted\n"
    "before anything is written, so a refused file leaves the folder as it was.\n"
    "\n"
    "options:\n"
    "  --dump     print the scene and material dumps, the model's size and where\n"
    "             its mesh lies from its origin to standard output\n"
    "  --formats  list the readers and writers and exit\n"
    "  --help     print this text and exit\n"
    "  --version  print the version and exit\n";

constexpr char kReadingNotes[] =
    "ZEV files are read in versions 5, 6 and 7, binary, ASCII or enciphered; a .zip\n"
    "is unpacked and the first file in it that a reader opens is read.\n";

constexpr char kExitCodes[] =
    "exit codes:\n"
    "  0  converted\n"
    "  1  the file is missing or cannot be imported (or its reader met an error\n"
    "     and left part of it out), holds no mesh and no material, names a model\n"
    "     or material that is no plain file name, or the folder cannot be made;\n"
    "     the folder is unchanged\n"
    "  2  a bad command line: an unknown option, not two paths, or an extension\n"
    "     no reader takes; nothing is read or written\n";

int ConverterUsage(const std::string& problem) { return RefuseArgument(kProgram, problem, kUsage); }

int Fail(const std::string& problem) {
  std::fprintf(stderr, "%s: %s\n", kProgram, problem.c_str());
  return 1;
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
  const int answered = asked.Answer({kProgram, kUsage, kOptions, kExitCodes, kReadingNotes, true});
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
  const std::string unreadable = WhyUnreadableFile(source.string());
  if (!unreadable.empty()) return Fail("cannot read " + source.string() + ": " + unreadable);

  try {
    ZevModelConverter converter(folder);
    if (dump) {
      converter.SetDumpOutput([](std::string_view text) { std::cout << text << '\n'; });
    } else {
      converter.SetDumpOutput({});
    }
    // Converted before the folder is touched, so a file that cannot be
    // converted (or gives nothing to write) leaves the folder as it was.
    // The game's start-up converts through the same call.
    std::shared_ptr<geometry::CMF> model = converter.ImportZev(source, nullptr);
    for (const std::string& note : converter.TakeConversionNotes(model->GetName())) Fail(note);
    // The record the model was weighed against, named as the game names it.
    const ShippedModels shipped = ShippedModels::ReadFrom(source.parent_path());
    if (!shipped.Problem().empty()) {
      Fail("model record " + (source.parent_path() / kShippedModelsFile).string() + ": " + shipped.Problem());
    }

    std::error_code made;
    std::filesystem::create_directories(folder, made);
    if (made) return Fail("cannot make the asset folder " + folder.string() + ": " + made.message());
    AssetEntityManager assets(folder);
    ZevModelConverter::EnsureModelAsset(&assets, model->GetName());
    converter.WriteConvertedModel(*model, folder);
    // Only the model's own entity is new; saving it alone says nothing on success.
    std::shared_ptr<Entity> entity;
    if (!assets.FindByPath(model->GetName(), entity) || !assets.SaveEntity(entity)) {
      return Fail("could not save the model's asset entity in " + folder.string());
    }

    std::cout << (folder / (model->GetName() + ".cmf")).string() << '\n';
    for (const auto& [name, material] : model->GetMaterials()) {
      if (material) std::cout << (folder / (material->name + ".mat")).string() << '\n';
    }
    return 0;
  } catch (const std::exception& error) {
    return Fail(error.what());
  }
}
