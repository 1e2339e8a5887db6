// Close World on a world made from the shipped data as New World makes it,
// with the disk refusing the save at one of its files in turn: the first,
// a middle and the last region's stores, the entity table (refused as a
// full disk refuses it, or busy as a file that cannot be replaced), the
// global store, the world's assets, the height map, the save's journal and
// its commit point, the whole disk full or read-only. Each time the world
// on disk stays its last whole save, the world stays open (paused, the
// reason on the pause menu), the output never says it was saved and says
// once that it was not; once the disk takes it, Close World saves it whole
// and the world opens with nothing lost.
#include <gtest/gtest.h>
#include <errno.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/durable_file.h"
#include "core/event_bus.h"
#include "core/event_ids.h"
#include "gui/gui_element.h"
#include "gui/gui_system.h"
#include "tests/app/game_harness.h"
#include "tests/app/small_new_world.h"
#include "tests/support/output_capture.h"
#include "tests/support/scratch_folder.h"
#include "world/component_view.h"
#include "world/player_component.h"
#include "world/position.h"
#include "world/region_manager.h"
#include "world/save_commit.h"
#include "world/world.h"

namespace fs = std::filesystem;

namespace {

std::string FileBytes(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

size_t Count(const std::string& text, const std::string& part) {
  size_t count = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++count;
  return count;
}

// What the world's folder holds as saved, read as an opening reads it from
// a copy (the world may still be open on the folder): every stored mask of
// every region store and of the global store, the entity table, and the
// files of the world's asset set (its height map among them). "lost" holds
// what the opening said was lost.
std::map<std::string, std::string> SavedWorld(const fs::path& world) {
  test_support::ScratchFolder scratch;
  const fs::path copy = scratch.path / "World";
  fs::copy(world, copy, fs::copy_options::recursive);
  world::RecoverSaveCommit(AnchoredFolder(copy));
  std::map<std::string, std::string> saved;
  {
    RegionManager regions(copy / "Component", 128, 64, 10);
    for (const auto& row : regions.grid) {
      for (const auto& region : row) {
        for (auto& [bit, store] : region->stores) {
          for (const uint64_t mask : store.GetStoredMasks()) {
            std::string bytes;
            store.Read(mask, bytes);
            saved[std::to_string(region->i) + "," + std::to_string(region->j) + "/" + std::to_string(bit) + "/" +
                  std::to_string(mask)] = bytes;
          }
        }
      }
    }
    for (const uint64_t key : regions.globalStore.store.GetStoredMasks()) {
      std::string bytes;
      regions.globalStore.store.Read(key, bytes);
      saved["global/" + std::to_string(key)] = bytes;
    }
    std::string table;
    for (const auto& [id, entry] : regions.entityIds.Named())
      table += std::to_string(id) + " " + std::to_string(entry.mask) + " " + std::to_string(entry.regionX) + "," +
               std::to_string(entry.regionZ) + "\n";
    saved["table"] = table;
    if (!regions.GetLostEntities().empty()) saved["lost"] = world::DescribeLostEntities(regions.GetLostEntities());
    regions.Discard();
  }
  for (const auto& item : fs::recursive_directory_iterator(copy / "Assets"))
    if (item.is_regular_file()) saved[item.path().lexically_relative(copy).string()] = FileBytes(item.path());
  return saved;
}

// The keys that two saved worlds hold differently, for a failure's message.
std::string Differences(const std::map<std::string, std::string>& a, const std::map<std::string, std::string>& b) {
  std::string text;
  for (const auto& [key, bytes] : a)
    if (!b.contains(key) || b.at(key) != bytes) text += " " + key;
  for (const auto& [key, bytes] : b)
    if (!a.contains(key)) text += " +" + key;
  return text;
}

// Where the world's player stands.
platform::math::float3 PlayerPosition(World& world) {
  RegionManager& regions = *world.GetRegionManager();
  const auto& types = regions.typeTable;
  ComponentView<world::Position, world::Player> players(types.Bit<world::Position>() | types.Bit<world::Player>(),
                                                        regions.GetAllRegions());
  regions.CollectView(players, 0, false);
  for (const auto& player : players)
    if (player.Get<world::Player>().id != 0) return player.Get<world::Position>().position;
  ADD_FAILURE() << "the world holds no player";
  return {};
}

// A kind of file change the disk refuses, where, and with what error.
struct Refusal {
  const char* label;
  std::function<bool(FileOperation, const std::string&)> refuses;
  int error;
  // What the line says of the cause.
  const char* said;
};

bool Writes(FileOperation operation) { return operation == FileOperation::kWrite; }
bool WritesOrRenames(FileOperation operation) {
  return operation == FileOperation::kWrite || operation == FileOperation::kRename ||
         operation == FileOperation::kExchange;
}

// Writes and renames of files whose path holds `part`.
Refusal RefusedAt(const char* label, std::string part, int error, const char* said) {
  return {label,
          [part](FileOperation operation, const std::string& path) {
            return WritesOrRenames(operation) && path.find(part) != std::string::npos;
          },
          error, said};
}

class FailedSave : public ::testing::Test {
 protected:
  void SetUp() override {
    FillSmallGameFolder(harness);
    harness.StartAndInitialize(800, 600);
    ASSERT_NO_FATAL_FAILURE(StartNewWorld(harness));
    CloseWorld();
    harness.FramesUntil([&] { return !harness.game->IsSavingWorld() && !harness.game->GetWorld(); });
    // Continue, and play on: the plants and agents live, the ground is dug.
    ASSERT_TRUE(harness.game->LoadWorld("World 1"));
    harness.FramesUntil([&] { return harness.game->GetWorld() && harness.game->GetWorld()->IsRunning(); });
    EventBus::Raise<std::int32_t, std::int32_t, float>(event_id::TerrainEdit, 28, 24, 0.0f);
    for (int frame = 0; frame < 120; ++frame) harness.Frame(1.0 / 60.0);
    // As the world stands on disk now, with what its opening and its play
    // wrote of their own (the plants' models).
    lastWhole = SavedWorld(Folder());
    ASSERT_FALSE(lastWhole.contains("lost")) << lastWhole["lost"];
  }
  void TearDown() override { SetFileFaultHook(nullptr); }

  fs::path Folder() const { return harness.folder.path() / "Saves" / "World 1"; }

  // Escape, then Close World on the pause menu, as the player closes it;
  // returns once the save has ended.
  void CloseWorld() {
    EventBus::Raise<>(event_id::Pause);
    EventBus::Raise<>(event_id::CloseWorld);
    harness.FramesUntil([&] { return !harness.game->IsSavingWorld(); });
  }

  std::string Shown(const char* id) const {
    const auto element = GUI::FindByID(harness.game->GetGuiSystem()->GetDocument(), id);
    return element ? element->text : "<none>";
  }

  // Close World with the disk refusing as the case says: what the game
  // printed on its standard output and error.
  std::pair<std::string, std::string> CloseWorldRefused(const Refusal& refusal) {
    test_support::ScratchFolder outputs;
    test_support::OutputCapture out(STDOUT_FILENO, outputs.path / "out");
    test_support::OutputCapture err(STDERR_FILENO, outputs.path / "err");
    const fs::path world = fs::absolute(Folder());
    SetFileFaultHook([refusal, world](FileOperation operation, const fs::path& path) {
      const std::string text = fs::absolute(path).string();
      if (text.rfind(world.string(), 0) != 0 || !refusal.refuses(operation, text)) return FileFault{};
      return FileFault{true, 0, refusal.error};
    });
    CloseWorld();
    SetFileFaultHook(nullptr);
    harness.Frame(1.0 / 60.0);
    out.Stop();
    err.Stop();
    return {out.Text(), err.Text()};
  }

  // The shipped settings and bindings.
  GameHarness harness{FileBytes(fs::path(PROJECT_DATA_DIR) / "Config" / "Game" / "game.json")};
  std::map<std::string, std::string> lastWhole;
};

TEST_F(FailedSave, ARefusedFileAnywhereInTheSaveKeepsTheLastWholeSaveAndTheWorldOpen) {
  const std::vector<Refusal> refusals = {
      RefusedAt("the first region's stores", "/Component/0,0/", ENOSPC, "no space is left on the disk"),
      RefusedAt("a middle region's stores", "/Component/0,1/", ENOSPC, "no space is left on the disk"),
      RefusedAt("the last store file, the last region's journal", "/Component/1,1/region.journal", ENOSPC,
                "no space is left on the disk"),
      RefusedAt("the global store", "/Component/global.", ENOSPC, "no space is left on the disk"),
      RefusedAt("the entity table", "/Component/entity.index", ENOSPC, "no space is left on the disk"),
      {"the entity table, a file that cannot be replaced",
       [](FileOperation operation, const std::string& path) {
         return operation == FileOperation::kExchange && path.ends_with("/Component/entity.index");
       },
       EBUSY, "Device or resource busy"},
      RefusedAt("the world's assets", "/Assets/PathID/", ENOSPC, "no space is left on the disk"),
      RefusedAt("the height map", "/Assets/terrain.map", ENOSPC, "no space is left on the disk"),
      RefusedAt("the save's journal", "/save.journal.new", ENOSPC, "no space is left on the disk"),
      {"the commit point",
       [](FileOperation operation, const std::string& path) {
         return operation == FileOperation::kRename && path.ends_with("/World 1/save.journal");
       },
       EIO, "Input/output error"},
      {"a full disk", [](FileOperation operation, const std::string&) { return Writes(operation); }, ENOSPC,
       "no space is left on the disk"},
      {"a read-only disk", [](FileOperation operation, const std::string&) { return WritesOrRenames(operation); },
       EROFS, "the saves folder is on a read-only disk"},
  };
  for (const Refusal& refusal : refusals) {
    SCOPED_TRACE(refusal.label);
    const auto [out, err] = CloseWorldRefused(refusal);
    ASSERT_NE(harness.game->GetWorld(), nullptr) << "the open world was thrown away";
    EXPECT_FALSE(harness.game->GetWorld()->IsRunning());
    EXPECT_EQ(Count(out, "[game] world saved"), 0u) << out;
    EXPECT_EQ(Count(out, "[game] The world \"World 1\" was not saved: "), 1u) << out;
    EXPECT_NE(out.find(refusal.said), std::string::npos) << out;
    EXPECT_EQ(Count(err, "was not saved"), 1u) << err;
    EXPECT_EQ(Count(err, "\n"), 3u) << "one line, between its banners:\n" << err;
    EXPECT_NE(Shown("close_world"), "<none>") << "not back on the pause menu";
    EXPECT_NE(Shown("world_problem").find("its last whole save is kept, and the world stays open"), std::string::npos)
        << Shown("world_problem");
    const auto saved = SavedWorld(Folder());
    EXPECT_TRUE(saved == lastWhole) << "the world on disk is no longer its last whole save:" << Differences(lastWhole, saved);
    EXPECT_TRUE(harness.game->LastSaveFailed());
  }

  // The disk takes it now: the same world, saved whole.
  const platform::math::float3 standing = PlayerPosition(*harness.game->GetWorld());
  test_support::ScratchFolder outputs;
  test_support::OutputCapture out(STDOUT_FILENO, outputs.path / "out");
  CloseWorld();
  out.Stop();
  EXPECT_EQ(harness.game->GetWorld(), nullptr);
  EXPECT_EQ(Count(out.Text(), "[game] world saved in "), 1u) << out.Text();
  EXPECT_FALSE(harness.game->LastSaveFailed());
  const auto saved = SavedWorld(Folder());
  EXPECT_FALSE(saved.contains("lost")) << saved.at("lost");
  EXPECT_TRUE(saved != lastWhole);
  EXPECT_NE(saved.at("Assets/terrain.map"), lastWhole.at("Assets/terrain.map")) << "the dug ground was not saved";
  ASSERT_TRUE(harness.game->LoadWorld("World 1"));
  EXPECT_TRUE(harness.game->GetWorld()->GetRegionManager()->GetLostEntities().empty());
  const platform::math::float3 reopened = PlayerPosition(*harness.game->GetWorld());
  EXPECT_TRUE(reopened.x == standing.x && reopened.y == standing.y && reopened.z == standing.z)
      << "the player is not where it was saved: (" << standing.x << ", " << standing.y << ", " << standing.z
      << ") saved, (" << reopened.x << ", " << reopened.y << ", " << reopened.z << ") opened";
}

// Continue (or Load World) pressed while a save that fails runs waits for
// it, and then keeps the world the save gave back rather than dropping it
// for the one on disk.
TEST_F(FailedSave, ALoadAskedWhileTheSaveFailsKeepsTheOpenWorld) {
  World* open = harness.game->GetWorld();
  ASSERT_NE(open, nullptr);
  const fs::path world = fs::absolute(Folder());
  SetFileFaultHook([world](FileOperation operation, const fs::path& path) {
    const bool refused = Writes(operation) && fs::absolute(path).string().rfind(world.string(), 0) == 0;
    return refused ? FileFault{true, 0, ENOSPC} : FileFault{};
  });
  EventBus::Raise<>(event_id::Pause);
  EventBus::Raise<>(event_id::CloseWorld);
  EXPECT_FALSE(harness.game->LoadWorld("World 1"));
  SetFileFaultHook(nullptr);
  EXPECT_EQ(harness.game->GetWorld(), open);
  EXPECT_FALSE(harness.game->IsSavingWorld());
  EXPECT_TRUE(SavedWorld(Folder()) == lastWhole);
}

}  // namespace
