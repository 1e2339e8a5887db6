#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "assets/entity.h"
#include "core/anchored_folder.h"
#include "core/map.h"
#include "geometry/cmf.h"
#include "geometry/material.h"
#include "geometry/mesh_vertex.h"
#include "platform/gfxkit/asset_objects.h"
#include "platform/gfx/device.h"
#include "platform/math/vector.h"
#include "world/terrain_vertex.h"
#include "world/world_assets.h"

class AssetEntityManager;
class ModelConverter;

// The process-wide owner of everything loaded from the asset folders: the
// game's asset set (source 0) and the loaded world's (source 1), each an
// asset folder with an AssetEntityManager over it; models and materials;
// and the drawing objects made through the graphics asset factory.
//
// Thread-safe: caches are guarded, and a file is read outside the guard, so
// two threads asking for the same new asset may both read it; the first one
// cached is the one both get.
class AssetManager : public WorldAssetSet {
 public:
  static constexpr int kGameSource = 0;
  static constexpr int kWorldSource = 1;

  // Created on first use and never destroyed. The first call installs it as
  // the worlds' asset set and as the models' material lookup.
  static AssetManager* Instance();

  // An independent manager (tests); installs nothing.
  AssetManager();
  ~AssetManager();
  AssetManager(const AssetManager&) = delete;
  AssetManager& operator=(const AssetManager&) = delete;

  // --- device and drawing objects ---

  // Keeps the device and the factory that makes drawing objects for it
  // (none until the drawing code provides one), and makes the effect
  // factory over "Assets". A different device drops every object made for
  // the old one (textures, fonts, effects, layouts, device models).
  void SetDevice(std::shared_ptr<platform::gfx::Device> device,
                 std::shared_ptr<platform::gfx::AssetFactory> factory = nullptr);
  // A copy taken under the lock: a device made again after a loss is handed
  // over on the main thread while the terrain's thread reads it.
  std::shared_ptr<platform::gfx::Device> GetDevice() const;
  // Empty without an asset factory.
  platform::gfx::EffectFactory* GetEffectFactory() const;

  // "<name>.DDS" of the source's folder, or the file itself for a name with
  // a texture file's extension (".dds", ".jpg", ".jpeg", ".png", ".tga",
  // ".bmp", any case), which may lie in a subfolder; the first load of a
  // name serves every source. Throws "AssetManager device not set" without
  // a device (on a cache miss), std::invalid_argument for a name that
  // leaves the folder, and the factory's error for a file it cannot load.
  std::shared_ptr<platform::gfx::ShaderResourceView> GetTexture(const std::string& name, int source);
  // The texture object behind a texture name, loading it from the game
  // folder when needed.
  std::shared_ptr<platform::gfx::TextureResource> GetTextureResource(const std::string& name);
  // "<family>_<size>.spritefont" of the game folder, else "impact_16.spritefont",
  // cached under "<family>_<size>" either way.
  std::shared_ptr<platform::gfx::SpriteFont> GetFont(const std::string& family, int size);
  // The effect over the named pixel shader with the textures in slots 0, 1 ...
  // and its input layout; a name already loaded keeps its first effect.
  void LoadEffect(const std::string& name, const std::vector<std::string>& textures,
                  const std::vector<platform::gfx::InputElement>& elements);
  // "Terrain", "Water", "Wood" and "Test"; skipped, with a log line, while
  // there is no asset factory.
  void LoadPresetEffects();
  void LoadEffects(const std::shared_ptr<platform::gfx::DeviceContext>&) { LoadPresetEffects(); }
  // The files of the game folder that start-up and the systems reach for
  // (the preset effects' pixel stages and textures, the fallback font, the
  // game set's models) which are not there, by file name.
  std::vector<std::string> MissingGameAssetFiles();
  std::shared_ptr<platform::gfx::Effect> GetEffect(const std::string& name) const;
  std::shared_ptr<platform::gfx::InputLayout> GetInputLayout(const std::string& name) const;

  // --- asset sets ---

  // Makes `folder` the game's asset folder with a new entity manager over it
  // (creating the folder), then imports its model sources (ImportModels).
  void LoadGameAssets(const std::filesystem::path& folder);
  // Makes `folder` the world's asset folder with a new entity manager over
  // it; models of the previous world set are dropped. No import runs. The
  // world's files are never reached through a link below the folder.
  void LoadWorldAssets(const AnchoredFolder& folder) override;
  void LoadWorldAssets(const std::filesystem::path& folder);
  // Saves the world set's entities; nothing without a world set. False
  // when a file could not be written (the first file error reaches
  // core/file_failure_note.h; the world's save says why).
  bool SaveWorldAssets() override;
  // An entity of the source's set with a PathID (what LoadModel loads from).
  bool HoldsModel(std::int32_t id, std::int32_t source) override;
  // Each height map the world set lists: its path and sizes readable, its
  // file holding what its sizes call for and covering the world.
  std::string WorldAssetProblem(std::int32_t worldWidth) override;
  // Loads the model (it is cached); what LoadModel throws, in words.
  std::string ModelProblem(std::int32_t id, std::int32_t source) override;
  // Drops the world set and its models (the next world reuses their ids).
  void UnloadWorldAssets();

  // Converts every ".zev"/".ZEV" file directly in the game folder's
  // "Models" ("materials.zev" first, the rest by name), then writes them
  // all, and saves the game set. Material files are one namespace: a
  // material named like one of "materials.zev" or like another model's
  // with other values is written as "<model>.<material>" (see
  // SeparateMaterialNames), so none replaces another. A source that fails
  // is logged and the rest go on; so is a texture or shader of a written
  // material that the game cannot use. A model in place of a shipped one
  // (by the record of their measures beside the sources, `shipped_models.json`)
  // is weighed against it: given hulls when it has no volumes where the
  // shipped one has, and named when none of its materials has a strength.
  void ImportModels();
  // Converts one source and writes it as ImportModels does each of its
  // own; its materials are weighed against no other model's. What it left
  // out or could not convert is logged and added to GetModelSourceProblems.
  void ImportModel(const std::filesystem::path& file);
  // One line for each model source the last ImportModels could not convert,
  // each texture a conversion of it left out or that cannot be used, each
  // mesh of several materials, each model in place of a shipped one that is
  // placed, sized or named unlike it, and what is wrong with the record of
  // the shipped models' measures, for the player to read.
  std::vector<std::string> GetModelSourceProblems() const;
  // Whether the model of that name (a thing's name, ThingName) is one of the
  // player's own as the last ImportModels found it: in place of a shipped
  // one but far from its size, or given hulls for the volumes it lacks, or
  // in place of none.
  bool IsOwnModel(const std::string& name) const;
  // The converter that ImportModel uses (a plain ModelConverter by default).
  void SetModelConverter(std::shared_ptr<ModelConverter> converter);

  // Registers a model made while the game runs: a new asset entity in the
  // source's set whose path is the model's name (its id's text for an
  // unnamed model, which is then named so), the model's files written into
  // the source's folder, the entity and the set's next id saved at once (so
  // the id is durable before any region that uses it is saved), the model
  // cached under the id. Throws std::invalid_argument for a source other
  // than 0 and 1 or a name that is no plain file name, std::logic_error
  // when the source's set is not loaded, std::runtime_error when a file
  // could not be written; nothing is registered then.
  int AddModel(std::shared_ptr<geometry::CMF> model, int source);

  AssetEntityManager* GetGameEntityManager() const;
  AssetEntityManager* GetWorldEntityManager() const;
  std::filesystem::path GetAssetsFolder() const;
  // The source's folder joined with name + extension; name + extension
  // alone for another source.
  std::filesystem::path GetAssetPath(const std::string& name, int source, const std::string& extension) const;

  // --- entities ---

  bool FindAssetByPath(AssetEntityManager& manager, const std::string& path, std::shared_ptr<Entity>& out);
  // Source 0 the game set, any other the world set.
  bool GetEntity(const int& id, const int& source, std::shared_ptr<Entity>& out);
  // The game asset whose Item is named `name`; empty (nothing cached) when none.
  std::shared_ptr<Entity> GetItem(const std::string& name);

  // --- models and materials ---

  // Empty for an unknown id or path, or a source other than 0 and 1; also
  // for a model that LoadModel cannot load (its file named once in the
  // error output): the world draws and collides it as absent.
  std::shared_ptr<geometry::CMF> GetModelById(int id, int source);
  std::shared_ptr<geometry::CMF> GetModelByName(const std::string& path, int source);
  // The entity's model, read from "<PathID path>.cmf" of the source's folder
  // with its materials on first use. Throws, naming the entity or file, for
  // an entity without a PathID, a path that leaves its folder, or a file
  // that cannot be read or is malformed; nothing is cached then.
  std::shared_ptr<geometry::CMF> LoadModel(const std::shared_ptr<Entity>& entity, int source);
  // "<name>.mat" of the game folder, cached under its stored name. A missing
  // file (or a name that is no plain file name) is logged and answered with
  // the "default" entry, which may be empty. A malformed file throws.
  std::shared_ptr<geometry::Material> GetMaterial(const std::string& name);
  // Caches the material under its own name unless a material holds that name.
  void AddMaterial(std::shared_ptr<geometry::Material> material);
  // Caches the material under its own name, replacing one of that name.
  void SetMaterial(std::shared_ptr<geometry::Material> material);
  // The "density" of the MaterialAsset of the game asset at the path; none
  // when no game asset has that path or it has no MaterialAsset. Installed
  // as the collision volumes' density lookup, so their mass follows it.
  std::optional<double> GetMaterialDensity(const std::string& path);

  // --- height maps (the world's set) ---

  using HeightMap = Map<world::TerrainVertex>;
  // Samples x0, z0, width, depth.
  using SampleRect = std::array<std::int32_t, 4>;

  // "<name>.map" in the world's folder: the map's samples, row by row (all
  // of x = 0, then x = 1 ...), 64 bytes each, no header; its world asset
  // "<name>" carries a HeightMapAsset with the cell counts (made, or updated
  // when it exists). The file is replaced atomically. False, logged, when
  // the name is no plain file name, there is no world set or the file could
  // not be written (the old file is then intact).
  bool WriteHeightMap(const std::string& name, const HeightMap& map);
  // Every step-th sample of the rectangle: sample [i][k] of the result is
  // the file's (x0 + i step, z0 + k step); the result has width / step by
  // depth / step cells and the rectangle as its header. Empty when the asset
  // or file is missing, the rectangle or step does not fit the stored sizes,
  // the file's length does not match them (logged once per file), a read
  // fails, or `cancel` answers true (asked before each row's seek, read
  // and copy).
  std::shared_ptr<HeightMap> ReadHeightMap(const std::string& name, SampleRect rect,
                                           const std::function<bool()>& cancel, int step);
  // Writes full-resolution maps back at their rectangles (row r of a map to
  // x0 + r, its samples to z0 ...). The file is rewritten atomically once
  // for all of them; maps that do not fit inside the stored sizes are
  // skipped and logged. False, logged, when nothing could be written.
  bool UpdateHeightMap(const std::string& name, const HeightMap& map);
  bool UpdateHeightMap(const std::string& name, const std::vector<const HeightMap*>& maps);

  static MeshVertex MakeVertex(platform::math::float3 position, platform::math::float3 normal,
                               platform::math::float2 textureCoordinate);

 private:
  using ModelKey = std::pair<std::uint32_t, int>;

  std::shared_ptr<AssetEntityManager> SetManager(int source) const;
  std::shared_ptr<geometry::CMF> LoadModelOrNothing(const std::shared_ptr<Entity>& entity, int source);
  std::filesystem::path FolderOf(int source) const;
  // The source's folder for reading and writing its files.
  AnchoredFolder SaveFolderOf(int source) const;
  std::shared_ptr<platform::gfx::AssetFactory> RequireFactory() const;
  void DropWorldModels();
  void DropDeviceObjects();
  // Logged and kept for GetModelSourceProblems.
  void NoteUnconvertedSource(const std::filesystem::path& source, const std::string& why);
  void NoteModelSourceProblem(const std::filesystem::path& source, const std::string& note);
  void NoteShippedRecordProblem(const std::filesystem::path& record, const std::string& problem);
  // Converts every source, then writes them (ImportModels, ImportModel);
  // a model is weighed against the shipped models' record in `sourceFolder`.
  void ImportSources(const std::vector<std::filesystem::path>& sources, const std::filesystem::path& sourceFolder);

  // Held for the whole of AddModel and GetFont.
  std::mutex mutex_;
  // Guards every field below.
  mutable std::mutex cacheMutex_;
  std::shared_ptr<platform::gfx::Device> device_;
  std::shared_ptr<platform::gfx::AssetFactory> factory_;
  std::shared_ptr<platform::gfx::EffectFactory> effectFactory_;
  std::filesystem::path gameFolder_;
  std::filesystem::path worldFolder_;
  AnchoredFolder worldSaveFolder_;
  std::shared_ptr<AssetEntityManager> gameAssets_;
  std::shared_ptr<AssetEntityManager> worldAssets_;
  std::shared_ptr<ModelConverter> converter_;
  std::map<std::string, std::shared_ptr<platform::gfx::ShaderResourceView>> textures_;
  std::map<std::string, std::shared_ptr<platform::gfx::TextureResource>> textureResources_;
  std::map<ModelKey, std::shared_ptr<geometry::CMF>> models_;
  // Models that could not be loaded; not read again until their set is.
  std::set<ModelKey> unloadableModels_;
  std::vector<std::string> modelSourceProblems_;
  std::set<std::string> ownModels_;
  std::map<std::string, std::shared_ptr<platform::gfx::Effect>> effects_;
  std::map<std::string, std::shared_ptr<geometry::Material>> materials_;
  std::map<std::string, std::shared_ptr<platform::gfx::InputLayout>> inputLayouts_;
  std::map<std::string, std::shared_ptr<platform::gfx::SpriteFont>> fonts_;
  std::map<std::string, std::shared_ptr<Entity>> items_;
};
