/*
 * Installs the game's and the world's asset sets and turns model sources into game files. An
 * import runs in two passes: each source is converted in memory, clashing material names are
 * separated over the whole round, and then each model is weighed against the shipped ones and
 * written. A source that fails leaves a line for the player and the others go on. A model made at
 * run time gets its entity, files, saved id and cache entry in that order, and the entity is
 * destroyed again if writing or saving fails. cacheMutex_ is held only around the shared fields,
 * while conversion and file writing run outside it.
 */
#include <algorithm>
#include <exception>
#include <map>
#include <set>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "assets/manager/asset_manager.h"
#include "assets/asset_components.h"
#include "assets/manager/material_check.h"
#include "assets/manager/material_strength_check.h"
#include "assets/manager/shipped_thing_body.h"
#include "core/debug_log.h"
#include "core/file_names.h"
#include "core/text.h"
#include "tools/converter/material_names.h"
#include "tools/converter/mesh_placement.h"
#include "tools/converter/model_converter.h"
#include "tools/converter/shipped_models.h"
#include "world/asset_entity_manager.h"

namespace {

// The game's shared materials, converted first: their names are the game's.
constexpr char kSharedMaterialsSource[] = "materials.zev";

// Just these two spellings count; a file ending in ".Zev" is passed over.
bool IsModelSource(const std::filesystem::path& file) {
  const std::string extension = file.extension().string();
  return extension == ".zev" || extension == ".ZEV";
}

// The same file whichever separators the two paths use.
bool SamePath(const std::filesystem::path& a, const std::filesystem::path& b) {
  // Compares the normalized text and does not ask the disk: "a/./b" equals "a/b", but a link and
  // its target differ, as do names in different case.
  return a.lexically_normal().generic_string() == b.lexically_normal().generic_string();
}

// The names of the game's materials: those with a record of their
// strength among the game's assets, in the order the records were made.
struct GameMaterials {
  // The list keeps the order and the set answers membership; the set also decides whether a name
  // is new to the list.
  std::vector<std::string> names;
  std::set<std::string> set;
};

GameMaterials GameMaterialsOf(AssetEntityManager* game) {
  GameMaterials materials;
  // Without a game set no material counts as known.
  if (!game) return materials;
  for (const std::shared_ptr<Entity>& entity : game->GetEntitiesWithComponent(std::string(MaterialAsset::kName))) {
    const auto path = entity->GetComponent<PathID>(std::string(PathID::kName));
    if (path && materials.set.insert(path->path).second) materials.names.push_back(path->path);
  }
  return materials;
}

}  // namespace

void AssetManager::LoadGameAssets(const std::filesystem::path& folder) {
  // Built before anything is replaced, so if the constructor throws, the old set stays in place.
  auto manager = std::make_shared<AssetEntityManager>(folder);
  {
    std::lock_guard<std::mutex> guard(cacheMutex_);
    gameFolder_ = folder;
    gameAssets_ = std::move(manager);
    // Failures noted for the old folder say nothing about the same ids in the new one. The world's
    // entries stay.
    std::erase_if(unloadableModels_, [](const ModelKey& key) { return key.second == kGameSource; });
  }
  // Outside the block above because ImportModels locks cacheMutex_ itself, and a std::mutex must
  // not be locked twice by one thread.
  ImportModels();
}

void AssetManager::LoadWorldAssets(const AnchoredFolder& folder) {
  auto manager = std::make_shared<AssetEntityManager>(folder);
  std::lock_guard<std::mutex> guard(cacheMutex_);
  worldFolder_ = folder.GetPath();
  worldSaveFolder_ = folder;
  worldAssets_ = std::move(manager);
  DropWorldModels();
}

void AssetManager::LoadWorldAssets(const std::filesystem::path& folder) { LoadWorldAssets(AnchoredFolder(folder)); }

bool AssetManager::SaveWorldAssets() {
  // Holding a share keeps the set alive through Save even if another thread unloads the world
  // meanwhile. No world set counts as success.
  std::shared_ptr<AssetEntityManager> world = SetManager(kWorldSource);
  return !world || world->Save();
}

void AssetManager::UnloadWorldAssets() {
  // Locals are destroyed in reverse order, so this must be declared before the guard for the set
  // to outlive the lock.
  std::shared_ptr<AssetEntityManager> released;  // destroyed after the guard is let go
  std::lock_guard<std::mutex> guard(cacheMutex_);
  released = std::move(worldAssets_);
  DropWorldModels();
}

// Takes no lock itself, so the caller must hold cacheMutex_. Both tables are keyed by id and
// source; entries left behind would answer for the next world's models with the same ids.
void AssetManager::DropWorldModels() {
  std::erase_if(models_, [](const auto& entry) { return entry.first.second == kWorldSource; });
  std::erase_if(unloadableModels_, [](const ModelKey& key) { return key.second == kWorldSource; });
}

void AssetManager::SetModelConverter(std::shared_ptr<ModelConverter> converter) {
  std::lock_guard<std::mutex> guard(cacheMutex_);
  // ImportSources calls through converter_ without a test, so null is replaced by a plain
  // converter.
  converter_ = converter ? std::move(converter) : std::make_shared<ModelConverter>();
}

void AssetManager::ImportModels() {
  {
    std::lock_guard<std::mutex> guard(cacheMutex_);
    // Cleared before the folder is looked for, so a missing "Models" leaves both lists empty and
    // not as the last import left them.
    modelSourceProblems_.clear();
    ownModels_.clear();
  }
  const std::filesystem::path models = GetAssetsFolder() / "Models";
  if (!std::filesystem::exists(models)) return;

  std::vector<std::filesystem::path> sources;
  const std::filesystem::path materials = models / kSharedMaterialsSource;
  for (const std::filesystem::directory_entry& entry : std::filesystem::directory_iterator(models)) {
    const std::filesystem::path& file = entry.path();
    // The shared materials are left out here because they are put in front below; otherwise they
    // would be converted twice.
    if (file.has_extension() && IsModelSource(file) && !SamePath(file, materials)) sources.push_back(file);
  }
  // The same notes in the same order at every start.
  std::sort(sources.begin(), sources.end());
  // Must follow the sort, which would place a file such as "axe.zev" before "materials.zev".
  if (std::filesystem::exists(materials)) sources.insert(sources.begin(), materials);
  ImportSources(sources, models);
  std::shared_ptr<AssetEntityManager> game = SetManager(kGameSource);
  if (game && !game->Save()) ShowError("The game's assets were not all saved: " + game->GetSaveProblem());
}

// Unlike ImportModels, this keeps the earlier notes and does not save the game set. The shipped
// record is looked for beside the file itself.
void AssetManager::ImportModel(const std::filesystem::path& file) { ImportSources({file}, file.parent_path()); }

void AssetManager::ImportSources(const std::vector<std::filesystem::path>& sources,
                                 const std::filesystem::path& sourceFolder) {
  const std::filesystem::path folder = GetAssetsFolder();
  std::shared_ptr<ModelConverter> converter;
  {
    std::lock_guard<std::mutex> guard(cacheMutex_);
    // A share of its own keeps this converter alive if SetModelConverter swaps it during the
    // import.
    converter = converter_;
  }
  // What a player's model is weighed against: the record kept beside the
  // shipped sources, which a player's source of the same name overwrites.
  const ShippedModels shipped = ShippedModels::ReadFrom(sourceFolder);
  if (!shipped.Problem().empty()) NoteShippedRecordProblem(sourceFolder / kShippedModelsFile, shipped.Problem());
  // Every source is converted before any is written: material files are one
  // namespace, and no model's material may take another's file.
  std::vector<RoundModel> round;
  // roundSources[i] is the file of round[i]. Failed and empty sources enter neither list, so an
  // index into sources would not match.
  std::vector<std::filesystem::path> roundSources;
  for (const std::filesystem::path& source : sources) {
    try {
      std::shared_ptr<geometry::CMF> model = converter->ImportZev(source, GetGameEntityManager());
      if (!model) continue;
      for (const std::string& note : converter->TakeConversionNotes(model->GetName())) {
        NoteModelSourceProblem(source, note);
      }
      round.push_back({model, source.filename() == kSharedMaterialsSource});
      roundSources.push_back(source);
    } catch (const UnreadableModelSource& error) {
      NoteUnconvertedSource(source, error.Reason());
    } catch (const std::exception& error) {
      NoteUnconvertedSource(source, error.what());
    }
  }
  // Needs the complete round, since a clash can show between any two models, and must come before
  // the first write, which uses the new names.
  for (const MaterialRename& rename : SeparateMaterialNames(round)) {
    DebugLog("Model " + rename.model + ": its material " + rename.from + " is named like another model's; it is " +
             rename.to + " for the game");
  }
  std::map<std::string, std::string> checkedTextures;
  const GameMaterials gameMaterials = GameMaterialsOf(GetGameEntityManager());
  for (std::size_t i = 0; i < round.size(); ++i) {
    // Weighed as the player made it: its parts, not the hulls given below.
    const auto known = [&](const std::string& name) { return gameMaterials.set.count(name) != 0; };
    // Worked out here but reported only after the write, so a model that could not be written gets
    // its failure line and no remark on its materials.
    const std::string weak = round[i].sharedMaterials
                                 ? std::string()
                                 : WeakMaterialNote(*round[i].model, known, gameMaterials.names, shipped);
    const std::optional<ShippedModel> replaced = shipped.Find(round[i].model->GetName());
    // A model is the player's own when the shipped record lacks its name or its size is far from
    // the shipped one. If the record itself has a problem, a missing name proves nothing and only
    // the size test decides. The shared materials file is no thing, so it is never own.
    bool own = round[i].sharedMaterials ? false
                                        : (!replaced && shipped.Problem().empty()) ||
                                              SizeFarFromShipped(replaced, PlacementOf(*round[i].model));
    // After the renames: each hull names the material file its part draws with.
    if (!round[i].sharedMaterials && CollideAsTheShippedThing(*round[i].model, shipped)) {
      own = true;
      DebugLog("Model " + round[i].model->GetName() + " has no collision volumes: in place of the shipped one it "
               "collides, and is reached and taken, by the convex hull of each of its mesh parts");
    }
    if (own) {
      std::lock_guard<std::mutex> guard(cacheMutex_);
      // Stored in lower case, which IsOwnModel relies on.
      ownModels_.insert(AsciiLowerCase(round[i].model->GetName()));
    }
    try {
      converter->WriteConvertedModel(*round[i].model, folder);
    } catch (const std::exception& error) {
      // The failure stays with this model: the checks of its written materials are skipped and the
      // loop goes on.
      NoteUnconvertedSource(roundSources[i], error.what());
      continue;
    }
    for (const std::string& problem : UnusableMaterialParts(*round[i].model, folder, checkedTextures)) {
      NoteModelSourceProblem(roundSources[i], problem);
    }
    if (!weak.empty()) NoteModelSourceProblem(roundSources[i], weak);
  }
}

void AssetManager::NoteUnconvertedSource(const std::filesystem::path& source, const std::string& why) {
  // Shown before the lock is taken, so the error display never runs under cacheMutex_. The message
  // has the full path, the line kept for the player only the file name.
  ShowError("Model source " + source.string() + " was not converted: " + why);
  std::lock_guard<std::mutex> guard(cacheMutex_);
  modelSourceProblems_.push_back("model source " + source.filename().string() + " was not converted: " + why);
}

void AssetManager::NoteModelSourceProblem(const std::filesystem::path& source, const std::string& note) {
  // The model was converted: a note, not a failure, so no error banner.
  DebugLog("Model source " + source.string() + ": " + note);
  std::lock_guard<std::mutex> guard(cacheMutex_);
  modelSourceProblems_.push_back("model source " + source.filename().string() + ": " + note);
}

void AssetManager::NoteShippedRecordProblem(const std::filesystem::path& record, const std::string& problem) {
  ShowError("Model record " + record.string() + ": " + problem);
  std::lock_guard<std::mutex> guard(cacheMutex_);
  modelSourceProblems_.push_back("model record " + record.filename().string() + ": " + problem);
}

bool AssetManager::IsOwnModel(const std::string& name) const {
  std::lock_guard<std::mutex> guard(cacheMutex_);
  // The name is compared as given with lower-case entries, so the caller must lower it first:
  // "Barrel" is not found where "barrel" is.
  return ownModels_.contains(name);
}

std::vector<std::string> AssetManager::GetModelSourceProblems() const {
  std::lock_guard<std::mutex> guard(cacheMutex_);
  // A copy made under the lock, so the caller can walk it while an import adds lines.
  return modelSourceProblems_;
}

int AssetManager::AddModel(std::shared_ptr<geometry::CMF> model, int source) {
  // Held to the end, so models are added one at a time. cacheMutex_ is taken inside it, so code
  // holding cacheMutex_ must not call this.
  std::lock_guard<std::mutex> addGuard(mutex_);
  if (!model) throw std::invalid_argument("AssetManager::AddModel: no model");
  if (source != kGameSource && source != kWorldSource) {
    throw std::invalid_argument("AssetManager::AddModel: no asset source " + std::to_string(source));
  }
  // An empty name is let through, as it is filled in from the id below. All these checks come
  // before CreateAsset, so a refused call leaves no entity behind.
  if (!model->GetName().empty() && !IsPlainEntryName(model->GetName())) {
    throw std::invalid_argument("model name \"" + model->GetName() + "\" is not a plain file name");
  }
  std::shared_ptr<AssetEntityManager> manager = SetManager(source);
  if (!manager) throw std::logic_error("AssetManager::AddModel: the asset set of source " + std::to_string(source) +
                                       " is not loaded");

  std::shared_ptr<Entity> entity = manager->CreateAsset(model->GetName());
  // Needs the entity's id, and must come before the files are written from the model: id 57 gives
  // the name "57".
  if (model->GetName().empty()) model->SetName(std::to_string(entity->GetId()));
  try {
    // The files go first, so an entity found on disk already has its model.
    ModelConverter::WriteModelFiles(*model, SaveFolderOf(source));
    // Entities saved later refer to the id: it must be on disk before it is
    // handed out, or a crash would leave them without their model and the
    // id free for another one.
    if (!manager->SaveEntity(entity)) {
      throw std::runtime_error("model \"" + model->GetName() + "\": its asset entity could not be saved");
    }
  } catch (...) {
    // Takes the half-made entity out of the set again, then passes the same error on to the
    // caller.
    manager->DestroyEntity(entity);
    throw;
  }
  {
    // A new entity's id may be a freed one whose old model is still cached.
    std::lock_guard<std::mutex> guard(cacheMutex_);
    const ModelKey key(static_cast<std::uint32_t>(entity->GetId()), source);
    // A plain insert would keep the old model under a reused id.
    models_.insert_or_assign(key, model);
    unloadableModels_.erase(key);
  }
  return entity->GetId();
}
