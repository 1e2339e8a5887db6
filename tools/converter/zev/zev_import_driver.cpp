#include "tools/converter/zev/zev_model_converter.h"

#include <mutex>
#include <sstream>
#include <stdexcept>
#include <string>
#include <system_error>
#include <utility>

#include "assets/asset_components.h"
#include "core/debug_log.h"
#include "scene/core/zev_manager.h"
#include "scene/core/zev_status.h"
#include "scene/io/zev_io_base.h"
#include "scene/io/zev_io_settings.h"
#include "scene/model/zev_node.h"
#include "scene/model/zev_scene.h"
#include "world/asset_entity_manager.h"

namespace {

// Destroys the manager, and every toolkit object it owns, on every way out.
class OwnedZevManager {
 public:
  OwnedZevManager() : manager(ZevManager::Create()) {}
  ~OwnedZevManager() { manager->Destroy(); }
  OwnedZevManager(const OwnedZevManager&) = delete;
  OwnedZevManager& operator=(const OwnedZevManager&) = delete;
  ZevManager* operator->() const { return manager; }
  ZevManager* get() const { return manager; }

 private:
  ZevManager* manager;
};

// The file to convert: the given one, or "error.zev" beside it when it is missing.
std::filesystem::path ExistingSourceOrErrorModel(const std::filesystem::path& path) {
  std::error_code error;
  const bool exists = std::filesystem::exists(path, error);
  if (error) throw std::filesystem::filesystem_error("exists", path, error);
  if (exists) return path;
  std::string folder = path.parent_path().string();
  while (!folder.empty() && (folder.back() == '/' || folder.back() == '\\')) folder.pop_back();
  return std::filesystem::path(folder) / "error.zev";
}

}  // namespace

ZevModelConverter::ZevModelConverter(std::filesystem::path assetRootPath)
    : assetRootPath(std::move(assetRootPath)), dumpOutput([](std::string_view text) { DebugLog(text); }) {}

void ZevModelConverter::SendDump(std::string_view text) const {
  if (dumpOutput) dumpOutput(text);
}

void ZevModelConverter::EnsureModelAsset(AssetEntityManager* assets, const std::string& name) {
  if (!assets) return;
  std::shared_ptr<Entity> existing;
  if (assets->FindByPath(name, existing)) return;
  std::shared_ptr<Entity> entity = assets->CreateAsset(name);
  entity->AdoptComponent(new ModelAsset(1, 1, ""));
}

std::shared_ptr<geometry::CMF> ZevModelConverter::ImportZev(const std::filesystem::path& file,
                                                            AssetEntityManager* assets) {
  std::lock_guard<std::mutex> guard(ConversionMutex());
  droppedTextures.clear();

  const std::filesystem::path source = ExistingSourceOrErrorModel(file);
  const std::string name = StripExtensions(source);
  CheckPlainName(name, "model name");
  const std::string narrowPath = source.string();

  OwnedZevManager manager;
  ZevIOSettings* settings = ZevIOSettings::Create(manager.get(), "IOSRoot");
  manager->SetIOSettings(settings);
  ZevImporter* importer = ZevImporter::Create(manager.get(), "");
  if (!importer->Initialize(narrowPath.c_str(), -1, manager->GetIOSettings())) {
    throw std::runtime_error(std::string("Call to ZevImporter::Initialize() failed. Error returned: ") +
                             importer->GetStatus().GetErrorText());
  }

  ZevScene* scene = ZevScene::Create(manager.get(), "myScene");
  // A failed import would otherwise leave an empty model to be written over
  // a good one.
  if (!importer->Import(scene, false)) {
    throw std::runtime_error(std::string("Call to ZevImporter::Import() failed. Error returned: ") +
                             importer->GetStatus().GetErrorText());
  }
  importer->Destroy();

  ZevNode* root = scene->GetRootNode();
  if (root && dumpOutput) {
    std::ostringstream dump;
    int indent = 0;
    for (int i = 0; i < root->GetChildCount(); ++i) DumpNode(indent, dump, root->GetChild(i));
    SendDump(dump.str());
  }

  auto model = std::make_shared<geometry::CMF>(name);
  ConvertMaterials(*model, scene);
  std::vector<geometry::Mesh> meshes;
  ProcessNode(*model, scene->GetRootNode(), meshes);
  if (model->GetLodGroups().empty()) model->GetLodGroups().emplace_back(meshes, 0.0f);

  EnsureModelAsset(assets, name);
  return model;
}
