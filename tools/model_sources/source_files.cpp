/*
 * Writes scenes to ASCII ZEV files whose texture names do not depend on the machine. A scene is
 * built by the caller's function, exported while the working folder is the texture folder, and the
 * finished file is then edited as text to shorten its full texture paths. The sample models and
 * the shared materials all go through this one path, each with a toolkit manager of its own.
 */
#include "tools/model_sources/source_files.h"

#include <fstream>
#include <iterator>
#include <memory>
#include <stdexcept>
#include <string>

#include "scene/core/zev_manager.h"
#include "scene/core/zev_status.h"
#include "scene/io/zev_io_base.h"
#include "scene/io/zev_io_plugin_registry.h"
#include "scene/io/zev_io_settings.h"
#include "scene/io/zev_whole_export.h"
#include "scene/model/zev_scene.h"
#include "tools/asset_writer/sample_assets.h"
#include "tools/model_sources/model_scene.h"

namespace model_sources {

namespace {

// The manager is ended through Destroy, not delete; the settings, scene and exporter are created
// from it and are not released separately.
struct ManagerRelease {
  void operator()(ZevManager* manager) const { manager->Destroy(); }
};

// The writer takes a relative texture name from the working folder; this
// makes it the texture folder for the time of one write.
class WorkingFolderScope {
 public:
  // The old folder is read before the change, and if the change throws there is nothing to
  // restore. The working folder belongs to the whole process, so no other thread may rely on
  // relative paths meanwhile.
  explicit WorkingFolderScope(const std::filesystem::path& folder) : previous(std::filesystem::current_path()) {
    std::filesystem::current_path(folder);
  }
  ~WorkingFolderScope() {
    // The form with an error code does not throw, which matters when the destructor runs while
    // another exception is unwinding.
    std::error_code ignored;
    std::filesystem::current_path(previous, ignored);
  }
  // A copy would set the old folder back a second time, perhaps in the middle of another scope.
  WorkingFolderScope(const WorkingFolderScope&) = delete;
  WorkingFolderScope& operator=(const WorkingFolderScope&) = delete;

 private:
  std::filesystem::path previous;
};

std::runtime_error NotWritten(const std::filesystem::path& file, const std::string& why) {
  return std::runtime_error("cannot write " + file.string() + ": " + why);
}

// The writer names each texture by its full path; a shipped source must
// name it from the texture folder, which moves with the asset folder.
void KeepTextureNamesRelative(const std::filesystem::path& file, const std::filesystem::path& textureFolder) {
  std::string text;
  {
    // Binary here and below keeps the line ends as they are; the inner block closes the file
    // before it is opened again for writing.
    std::ifstream in(file, std::ios::binary);
    text.assign(std::istreambuf_iterator<char>(in), {});
  }
  // The quote and the slash limit the match to names that start with this very folder. For
  // "/game/assets", the name "/game/assets/Textures/a.png" becomes "Textures/a.png", while one in
  // "/game/assets2" stays.
  const std::string folder = "\"" + textureFolder.generic_string() + "/";
  bool changed = false;
  for (std::size_t at = text.find(folder); at != std::string::npos; at = text.find(folder, at + 1)) {
    text.replace(at, folder.size(), "\"");
    changed = true;
  }
  if (!changed) return;
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out << text;
  if (!out.flush()) throw NotWritten(file, "its texture names could not be rewritten");
}

}  // namespace

void WriteSceneFile(const std::function<void(ZevScene&)>& build, const std::filesystem::path& file,
                    const std::filesystem::path& textureFolder) {
  // Made absolute before the working folder changes, or a relative file would be looked for below
  // the texture folder.
  const std::filesystem::path target = std::filesystem::absolute(file);
  std::unique_ptr<ZevManager, ManagerRelease> manager(ZevManager::Create());
  ZevIOSettings* settings = ZevIOSettings::Create(manager.get(), "IOSRoot");
  manager->SetIOSettings(settings);
  ZevScene* scene = ZevScene::Create(manager.get(), "");
  // Runs before any folder is created or changed, so an exception from it leaves the disk alone.
  build(*scene);

  const ZevIOPluginRegistry* registry = manager->GetIOPluginRegistry();
  const int writer = registry ? registry->FindWriterIdByDescription("ZEV ascii (*.zev)") : -1;
  if (writer < 0) throw NotWritten(target, "no ZEV writer is installed");
  // Must come before the scope below, which needs an existing folder to enter. WriteModelSources
  // puts its files inside the asset folder, so this creates that folder too.
  std::filesystem::create_directories(target.parent_path());
  const WorkingFolderScope textures(std::filesystem::absolute(textureFolder));
  // Named from the texture folder, so the file records no folder of the
  // machine that wrote it.
  const std::filesystem::path named = target.lexically_relative(std::filesystem::current_path());
  ZevExporter* exporter = ZevExporter::Create(manager.get(), "");
  const bool written = exporter->Initialize(named.string().c_str(), writer, settings) && ZevExportWhole(*exporter, scene);
  const std::string status = exporter->GetStatus().GetErrorText();
  if (!written) throw NotWritten(target, status);
  // Still inside the scope, so the current path is the folder the writer resolved the texture
  // names from.
  KeepTextureNamesRelative(target, std::filesystem::current_path());
}

// The first failure ends the run with its exception; files written before it stay on disk.
std::vector<std::filesystem::path> WriteModelSources(const std::filesystem::path& assetFolder) {
  const std::filesystem::path sources = assetFolder / kSourceFolder;
  std::vector<std::filesystem::path> written;
  for (const std::shared_ptr<geometry::CMF>& model : asset_writer::SampleModels()) {
    const std::filesystem::path file = sources / (model->GetName() + ".zev");
    WriteSceneFile([&model](ZevScene& scene) { AddModelToScene(scene, *model); }, file, assetFolder);
    written.push_back(file);
  }
  const std::filesystem::path materials = sources / kMaterialsSource;
  WriteSceneFile([](ZevScene& scene) { AddMaterialsToScene(scene, asset_writer::PlantMaterials()); }, materials,
                 assetFolder);
  written.push_back(materials);
  return written;
}

}  // namespace model_sources
