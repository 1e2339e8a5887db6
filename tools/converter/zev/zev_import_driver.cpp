#include "tools/converter/zev/zev_model_converter.h"

#include <algorithm>
#include <cctype>
#include <mutex>
#include <sstream>
#include <stdexcept>
#include <string>
#include <system_error>
#include <utility>

#include "assets/asset_components.h"
#include "core/debug_log.h"
#include "core/file_error.h"
#include "core/file_read.h"
#include "core/file_replace.h"
#include "scene/core/zev_manager.h"
#include "scene/core/zev_status.h"
#include "scene/io/zev_io_base.h"
#include "scene/io/zev_io_plugin_registry.h"
#include "scene/io/zev_io_settings.h"
#include "scene/io/zev_whole_import.h"
#include "scene/geometry/zev_mesh.h"
#include "scene/geometry/zev_surface_material.h"
#include "scene/model/zev_document_info.h"
#include "scene/model/zev_node.h"
#include "scene/model/zev_scene.h"
#include "tools/converter/mesh_placement.h"
#include "tools/converter/shipped_models.h"
#include "tools/converter/zev/zev_conversion_settings.h"
#include "tools/converter/zev/zev_mesh_material.h"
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

// Hands one conversion the converter's settings and takes them back on
// every way out. Declared after the conversion's manager, so the settings
// are put back while the objects that may hold on to them still live.
class ConversionSettingsLease {
 public:
  explicit ConversionSettingsLease(ZevConversionSettings& owner) : owner(owner), settings(owner.Acquire()) {}
  ~ConversionSettingsLease() { owner.Release(); }
  ConversionSettingsLease(const ConversionSettingsLease&) = delete;
  ConversionSettingsLease& operator=(const ConversionSettingsLease&) = delete;
  ZevIOSettings* get() const { return settings; }

 private:
  ZevConversionSettings& owner;
  ZevIOSettings* settings;
};

// Classes a file makes at run time stay registered while any manager
// lives. A conversion that made some drops the settings' manager after its
// own, so the converter does not keep them (and each file's new ones)
// for as long as it lives. Declared before the conversion's manager.
class RunTimeClassWatch {
 public:
  explicit RunTimeClassWatch(ZevConversionSettings& owner) : owner(owner) {}
  ~RunTimeClassWatch() {
    if (before >= 0 && ZevManager::GetClassRecordCount() > before) owner.Drop();
  }
  RunTimeClassWatch(const RunTimeClassWatch&) = delete;
  RunTimeClassWatch& operator=(const RunTimeClassWatch&) = delete;
  // Counts the records once the registry is filled.
  void Start() { before = ZevManager::GetClassRecordCount(); }

 private:
  ZevConversionSettings& owner;
  int before = -1;
};

// Destroys the importer before the settings it reads go back.
class OwnedImporter {
 public:
  explicit OwnedImporter(ZevManager* manager) : importer(ZevImporter::Create(manager, "")) {}
  ~OwnedImporter() {
    if (importer) importer->Destroy();
  }
  OwnedImporter(const OwnedImporter&) = delete;
  OwnedImporter& operator=(const OwnedImporter&) = delete;
  ZevImporter* operator->() const { return importer; }
  ZevImporter& operator*() const { return *importer; }
  void Destroy() {
    if (importer) importer->Destroy();
    importer = nullptr;
  }

 private:
  ZevImporter* importer;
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

// A mesh becomes parts of one material, its first polygon's: said once per
// mesh whose polygons use more, however many nodes share it, as a note the
// caller hands on (the game names it on its menu).
void ReportMeshesOfSeveralMaterials(ZevScene* scene, std::vector<std::string>& notes) {
  for (int i = 0; i < scene->GetSrcObjectCount<ZevMesh>(); ++i) {
    ZevMesh* mesh = scene->GetSrcObject<ZevMesh>(i);
    const std::size_t used = MaterialsOfPolygons(mesh);
    ZevSurfaceMaterial* first = used > 1 ? MaterialOfFirstPolygon(mesh) : nullptr;
    if (!first) continue;
    notes.push_back(std::string("Mesh \"") + mesh->GetNode(0)->GetName() + "\" uses " + std::to_string(used) +
                    " materials; all its polygons take the first polygon's material \"" + first->GetName() + "\"");
  }
}

// A mesh read without normals (an OBJ file without "vn" lines) would be
// drawn unlit, black; it gets a normal at each polygon's corners.
void GiveNormalsToMeshesWithout(ZevScene* scene) {
  for (int i = 0; i < scene->GetSrcObjectCount<ZevMesh>(); ++i) {
    ZevMesh* mesh = scene->GetSrcObject<ZevMesh>(i);
    if (mesh->GetPolygonCount() == 0 || mesh->GetElementNormal(0) != nullptr) continue;
    if (mesh->GetLayerCount() == 0) mesh->CreateLayer();
    mesh->GenerateNormals();
  }
}

bool IsThreeDsExtension(std::string extension) {
  if (!extension.empty() && extension.front() == '.') extension.erase(0, 1);
  std::transform(extension.begin(), extension.end(), extension.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return extension == "3ds";
}

// Whether the scene comes from a 3DS file, whose reader takes its units for
// inches: the file read now is one, or the scene was written from one
// (zevconvert keeps the file it read as the scene's original file).
bool MadeFromThreeDsFile(const ZevManager& manager, int readerFormat, const ZevScene& scene) {
  const char* read = manager.GetIOPluginRegistry()->GetReaderFormatExtension(readerFormat);
  if (read != nullptr && IsThreeDsExtension(read)) return true;
  const ZevDocumentInfo* info = scene.GetDocumentInfo();
  if (info == nullptr) return false;
  const ZevString original = info->Original_FileName.Get();
  return IsThreeDsExtension(std::filesystem::path(original.Buffer()).extension().string());
}

}  // namespace

ZevModelConverter::ZevModelConverter(std::filesystem::path assetRootPath)
    : assetRootPath(std::move(assetRootPath)),
      dumpOutput([](std::string_view text) { DebugLog(text); }),
      conversionSettings(std::make_shared<ZevConversionSettings>()) {}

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
  running = {};

  const std::filesystem::path source = ExistingSourceOrErrorModel(file);
  sourceFolders = FoldersOf(source);
  const std::string name = StripExtensions(source);
  CheckPlainName(name, "model name");
  const std::string narrowPath = source.string();

  RunTimeClassWatch runTimeClasses(*conversionSettings);
  OwnedZevManager manager;
  ConversionSettingsLease settings(*conversionSettings);
  runTimeClasses.Start();
  manager->SetIOSettings(settings.get() ? settings.get() : ZevIOSettings::Create(manager.get(), "IOSRoot"));
  OwnedImporter importer(manager.get());
  if (!importer->Initialize(narrowPath.c_str(), -1, manager->GetIOSettings())) {
    const std::string status = importer->GetStatus().GetErrorText();
    throw UnreadableModelSource("Call to ZevImporter::Initialize() failed. Error returned: " + status,
                                "it is no scene file the game can read (" + status + ")");
  }

  ZevScene* scene = ZevScene::Create(manager.get(), "myScene");
  // A failed import would otherwise leave an empty model to be written over
  // a good one; so would a reader that went on past an error (named in its
  // status or in a file notification), with a model lacking what it cost.
  if (!ZevImportWhole(*importer, scene)) {
    const std::string status = importer->GetStatus().GetErrorText();
    throw UnreadableModelSource("Call to ZevImporter::Import() failed. Error returned: " + status,
                                "the file is damaged and cannot be read (" + status + ")");
  }
  const int readerFormat = importer->GetFileFormat();
  importer.Destroy();

  ZevNode* root = scene->GetRootNode();
  if (root && dumpOutput) {
    std::ostringstream dump;
    int indent = 0;
    for (int i = 0; i < root->GetChildCount(); ++i) DumpNode(indent, dump, root->GetChild(i));
    SendDump(dump.str());
  }

  GiveNormalsToMeshesWithout(scene);
  auto model = std::make_shared<geometry::CMF>(name);
  ConvertMaterials(*model, scene);
  std::vector<geometry::Mesh> meshes;
  ProcessNode(*model, scene->GetRootNode(), meshes);
  if (model->GetLodGroups().empty()) model->GetLodGroups().emplace_back(meshes, 0.0f);
  ReportMeshesOfSeveralMaterials(scene, running.notes);
  // Written, it would be an empty model standing for the source (a drawing
  // of lines only, a scene of cameras) without a word.
  if (!HoldsGeometryOrMaterials(*model)) throw std::runtime_error(narrowPath + " holds no mesh and no material");
  // The game sets the model down by its origin: its size and where its mesh
  // lies from there tell a player at once why it is not where it was laid.
  // It is weighed against the shipped model of its name, by the record
  // kept beside the sources.
  const std::optional<ShippedModel> shipped = ShippedModels::ReadFrom(source.parent_path()).Find(name);
  const MeshPlacement placement = PlacementOf(*model);
  SendDump(DescribePlacement(name, placement, shipped));
  const bool fromThreeDs = MadeFromThreeDsFile(*manager.get(), readerFormat, *scene);
  if (std::string note = PlacementNote(name, placement, shipped, fromThreeDs); !note.empty()) {
    running.notes.push_back(std::move(note));
  }

  {
    std::lock_guard<std::mutex> outcomeGuard(outcomes->mutex);
    // Only what a caller has to take is kept, so conversions that nobody
    // writes (tests, benchmarks) leave nothing behind.
    if (running.carried.empty() && running.notes.empty()) outcomes->byModel.erase(name);
    else outcomes->byModel.insert_or_assign(name, std::move(running));
  }
  running = {};
  EnsureModelAsset(assets, name);
  return model;
}

std::vector<std::string> ZevModelConverter::TakeConversionNotes(const std::string& modelName) {
  std::lock_guard<std::mutex> guard(outcomes->mutex);
  const auto found = outcomes->byModel.find(modelName);
  if (found == outcomes->byModel.end()) return {};
  std::vector<std::string> notes = std::move(found->second.notes);
  if (found->second.carried.empty()) outcomes->byModel.erase(found);
  else found->second.notes.clear();
  return notes;
}

void ZevModelConverter::WriteConvertedModel(const geometry::CMF& model, const std::filesystem::path& folder) {
  std::vector<CarriedTexture> carried;
  {
    std::lock_guard<std::mutex> guard(outcomes->mutex);
    const auto found = outcomes->byModel.find(model.GetName());
    if (found != outcomes->byModel.end()) {
      carried = std::move(found->second.carried);
      if (found->second.notes.empty()) outcomes->byModel.erase(found);
      else found->second.carried.clear();
    }
  }
  // The textures go first: a material never names a file that is not there.
  const std::filesystem::path root = std::filesystem::absolute(assetRootPath);
  for (const CarriedTexture& texture : carried) {
    std::string bytes;
    int error = 0;
    if (ReadWholeFile(texture.source, bytes, &error) != ReadFileResult::kRead) {
      throw std::runtime_error("could not read the texture " + texture.source.string() + ": " +
                               DescribeFileError(error));
    }
    const std::filesystem::path target = root / texture.target;
    std::string present;
    if (ReadWholeFile(target, present) == ReadFileResult::kRead && present == bytes) continue;
    std::error_code made;
    std::filesystem::create_directories(target.parent_path(), made);
    if (made) throw std::runtime_error("could not write " + target.string() + ": " + made.message());
    if (!ReplaceFileAtomically(target, bytes, &error)) {
      throw std::runtime_error("could not write " + target.string() + ": " + DescribeFileError(error));
    }
  }
  WriteModelFiles(model, folder);
}
