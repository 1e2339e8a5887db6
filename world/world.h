#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/anchored_folder.h"
#include "core/json_parser.h"
#include "core/system_manager.h"
#include "world/world_system.h"

class RegionManager;

namespace platform::gfx {
class Device;
class DeviceContext;
}  // namespace platform::gfx

namespace world {
class RenderSystem;
class SaveCommit;
}

// One open world: its folder under the saves folder, its configuration
// ("Config/world.json"), the region manager holding its grid, the seventeen
// world systems that simulate it and, once loaded, the render system.
// Systems find each other through the registry (SystemManager) by
// registration name. Deleting the World closes and saves it.
class World : public SystemManager {
 public:
  // In creation order, the order Update ticks them in, so that a frame's
  // systems draw their random numbers and queue their changes alike in
  // every run.
  using WorldSystemList = std::vector<std::shared_ptr<world::WorldSystem>>;

  // The world `name` in baseFolder (its folder is baseFolder / name); a new
  // world's "Config" is copied from templateFolder. Touches no files.
  // Throws std::invalid_argument for a name that is not one plain folder
  // name (see world/world_name.h).
  World(std::filesystem::path baseFolder, std::string name,
        std::filesystem::path templateFolder = std::filesystem::path("Config") / "World");
  // Closes the world and saves it (world/world_teardown.cpp).
  virtual ~World();

  World(const World&) = delete;
  World& operator=(const World&) = delete;

  // Validates "world.json" (the world's own, or the template's for a world
  // without "Config") before anything on disk changes, then makes the
  // folders, copies the template when "Config" is absent, reads the keys and
  // builds the region manager. Throws std::invalid_argument for a missing
  // "world.json" or unusable widths, std::length_error for more regions per
  // side than the entity id table records, std::filesystem::filesystem_error
  // ("create_directories", "exists", "copy") for folder failures.
  void ReadConfig();
  // Creates and registers the seventeen world systems in their fixed order,
  // then initialises every registered system (in name order).
  void CreateSystems();
  // Registers a world system under its registration name and adds it to the
  // systems that Update ticks, after those added before. Null, and a system
  // added already, are ignored.
  void AddWorldSystem(const std::string& registrationName, std::shared_ptr<world::WorldSystem> system);
  // Registers the render system under "RenderSystem"; Update ticks it after
  // the world systems with the loaded regions only.
  void AttachRenderSystem(std::shared_ptr<world::RenderSystem> system);

  // Generates (and pre-simulates) a new world; only the seed is used. The
  // folder holds world::kUnfinishedWorldFile from the start until the first
  // save of a whole generation has committed.
  void Create(int32_t seed, std::map<std::string, JsonParser> settings);
  // Opens the saved world for play; returns true.
  bool Load(std::shared_ptr<platform::gfx::Device> device, std::shared_ptr<platform::gfx::DeviceContext> context);
  // Ticks the given systems block by block on worker threads (pre-simulation).
  void GlobalTick(const double& elapsed, int blockSize, const WorldSystemList& systems);

  // One frame: every world system over all regions of the grid, in
  // creation order, then the render system over the loaded ones. Virtual so the game's tests can
  // count frames.
  virtual void Update(const double& elapsed);

  // Saves the world whole, at one commit point (world/save_commit.h): the
  // queued deferred tasks run first, then the terrain's changed height map,
  // the world's asset set, and the region manager's global components,
  // entity table and regions. A new world's first save instead writes each
  // file in place and then completes the world (world/world_loading.h).
  // Whatever fails, and wherever the process dies, the folder afterwards
  // holds the last whole save or this one. The world stays open, and
  // nothing in memory is lost: false when the save did not commit, and a
  // later Save writes it all. The first file error reaches
  // core/file_failure_note.h; the caller says why. Pause the world first:
  // its frames must not run meanwhile.
  bool Save();

  // The teardown's steps that reach the frame and the event bus (stop,
  // queued deferred tasks, event 11, the next world generation), so that
  // the thread that draws can run them and leave the saving, which the
  // destructor does, to another thread. The destructor skips them after.
  void BeginClose() noexcept;

  // What the last Load left out because the saved entity table placed it
  // where no region store held it or its stored records failed their checks
  // (world/entity_table_agreement.h), and the saved files it did not use as
  // they were, for the menu; empty when nothing.
  const std::string& GetOpeningLosses() const { return openingLosses; }
  // Adds to what the opening says: a saved file it did not use as it was,
  // and what it did instead (a system's settings that are not JSON).
  void NoteOpeningProblem(const std::string& problem);

  // True once Create ran to its end without being asked to stop.
  bool IsGeneratedWhole() const { return generatedWhole; }
  // The teardown saves nothing: for a world saved already (Save), or one
  // to be dropped (a new world stopped or failed before it was whole, whose
  // folder the caller removes).
  void Discard() { discarded = true; }

  bool IsRunning() const { return running.load(); }
  void Pause() { running.exchange(false); }
  void Resume() { running.exchange(true); }

  // Null until ReadConfig has run.
  RegionManager* GetRegionManager() const { return regionManager.get(); }
  std::filesystem::path GetFolder() const { return folder; }
  // The same folder, reached from the saves folder without links.
  AnchoredFolder GetSaveFolder() const;
  std::filesystem::path GetConfigFolder() const { return folder / "Config"; }
  const std::filesystem::path& GetTemplateFolder() const { return templateFolder; }
  const std::string& GetName() const { return name; }
  const JsonParser& GetConfig() const { return config; }
  int32_t GetWidth() const { return width; }
  int32_t GetRegionWidth() const { return regionWidth; }
  float GetLoadRange() const { return loadRange; }
  bool GetPreSimulation() const { return preSimulation; }
  const WorldSystemList& GetWorldSystems() const { return worldSystems; }
  // The same in the order a frame ticks them: as created, but the
  // collision system before the movement system, so that a body moves by
  // the velocity its update left (the impulses of this frame in it) and a
  // glide covers the same way at any frame rate.
  const WorldSystemList& GetTickedSystems() const { return tickedSystems; }
  // Every registered system, world systems and render system, in
  // registration order.
  const std::vector<std::shared_ptr<System>>& GetRegisteredSystems() const { return updateList; }
  const std::shared_ptr<world::RenderSystem>& GetRenderSystem() const { return renderSystem; }

 private:
  // The teardown's steps before the members go (world/world_teardown.cpp).
  void Close() noexcept;
  // Create's work after the folder is marked unfinished; leaves off at the
  // next step once the calling thread is asked to stop.
  void Generate(int32_t seed);
  // Save's work; the region manager is closed with it when `closing`.
  bool SaveWhole(bool closing);
  bool SaveFirst(bool closing);
  // The terrain's changed height map, as part of the commit.
  bool SaveTerrain(world::SaveCommit* commit);

  // Declared in the reverse of the order in which teardown releases them:
  // the systems go last, after the region manager has saved the regions.
  WorldSystemList worldSystems;
  WorldSystemList tickedSystems;
  std::shared_ptr<world::RenderSystem> renderSystem;
  std::unique_ptr<RegionManager> regionManager;
  // Every region of the grid, built once per region manager; emptied before
  // the manager goes so that its release saves the regions.
  world::RegionSet allRegions;
  std::filesystem::path templateFolder;
  std::filesystem::path folder;
  std::string name;
  int32_t width = 0;
  int32_t regionWidth = 0;
  float loadRange = 0;
  JsonParser config;
  std::atomic<bool> running{false};
  bool preSimulation = false;
  bool closeBegun = false;
  // Create marked the folder unfinished and ran to its end: the teardown's
  // save completes the world.
  bool unfinishedMarked = false;
  bool generatedWhole = false;
  bool discarded = false;
  std::string openingLosses;
  std::vector<std::string> openingProblems;
};
