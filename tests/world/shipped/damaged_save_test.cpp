// A world made from the shipped data that has lived for a while (plants
// up, creatures about) and was saved, with one of its saved files damaged
// the ways files are damaged: random bytes, zeros, cut short, swapped with
// its namesake of another region. It opens saying every thing it lost, or
// is refused saying why; what it opens with is what the save held, nothing
// turned into another; its systems and its render system (on the recording
// device) then run on without fault, and the world saves and opens again
// without a further word.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "core/lock_set.h"
#include "core/main_thread_queue.h"
#include "core/task.h"
#include "core/task_manager.h"
#include "tests/world/shipped/drawn_on_device.h"
#include "tests/world/shipped/player_seat.h"
#include "tests/world/shipped/shipped_world.h"
#include "world/agents/neural_net.h"
#include "world/ai_component.h"
#include "world/component_types.h"
#include "world/region.h"
#include "world/region_manager.h"

namespace shipped_world {
namespace {

namespace fs = std::filesystem;

using Cell = std::pair<std::uint32_t, std::uint32_t>;

// What the stores hold of one entity: its mask, region and the stored form
// of each of its records, by type.
struct StoredEntity {
  std::uint64_t mask = 0;
  Cell cell;
  std::array<std::string, world::kRegionComponentTypeCount> records;
};
using StoredEntities = std::map<std::uint32_t, StoredEntity>;

// Per type, in type order, whether its stored form keeps the entity id.
template <std::size_t... I>
constexpr std::array<bool, sizeof...(I)> KeepsIds(std::index_sequence<I...>) {
  return {world::kStoredFormHasId<std::tuple_element_t<I, world::RegionComponentTypes>>...};
}
constexpr auto kKeepsId = KeepsIds(std::make_index_sequence<world::kRegionComponentTypeCount>());

template <typename T>
void AppendStoredForm(const T& record, std::string& out) {
  if constexpr (world::kStoredRaw<T>) {
    out.append(reinterpret_cast<const char*>(&record), sizeof(T));
  } else {
    std::ostringstream bytes;
    record.Write(bytes);
    out += bytes.str();
  }
}

// Every entity of the world, read under locks on all it holds.
StoredEntities EntitiesOf(RegionManager& regions) {
  StoredEntities entities;
  const RegionManager::RegionSet all = regions.GetAllRegions();
  const LockSet locks(static_cast<std::uint32_t>(regions.typeTable.AllBits()), 0, RegionManager::GetRegionIds(all));
  TaskManager::Instance().RunTask(Task("Test_ReadAll", locks, [&] {
    std::lock_guard lock(regions.mutex);
    for (const auto& row : regions.grid) {
      for (const auto& region : row) {
        world::AllRegionCaches caches;
        region->CollectAllCaches(caches, [](std::uint64_t) { return true; });
        for (const auto& [mask, tuple] : caches.Entries()) {
          std::vector<std::uint32_t> ids;
          // The first type that keeps the id names the entities.
          std::apply(
              [&](const auto&... cache) {
                const auto name = [&](const auto& one) {
                  using T = typename std::remove_cvref_t<decltype(one->records)>::value_type;
                  if (!ids.empty() || !one || !world::kStoredFormHasId<T>) return;
                  for (const auto& record : one->records) ids.push_back(record.id);
                };
                (name(cache), ...);
              },
              tuple);
          for (std::size_t k = 0; k < ids.size(); ++k) {
            StoredEntity& entity = entities[ids[k]];
            entity.mask = mask;
            entity.cell = {region->i, region->j};
            [&]<std::size_t... I>(std::index_sequence<I...>) {
              const auto add = [&](const auto& one, std::string& into) {
                if (one && k < one->records.size()) AppendStoredForm(one->records[k], into);
              };
              (add(std::get<I>(tuple), entity.records[I]), ...);
            }(std::make_index_sequence<world::kRegionComponentTypeCount>());
          }
        }
      }
    }
  }));
  return entities;
}

// How many things the opening said each region lost: "region 0,2 lost 107
// things, 6 plants, the player (...)"; a region's ground counts its pieces.
std::map<Cell, int> SaidLosses(const std::string& text) {
  std::map<Cell, int> said;
  const std::regex clause(R"(region (\d+),(\d+) lost (.*?)(?: \(([^()]|\([^()]*\))*\))?(?:; |$))");
  const std::regex many(R"(^(\d+) \w+$)");
  const std::regex ground(R"(^its ground \((\d+) pieces\)$)");
  for (auto at = std::sregex_iterator(text.begin(), text.end(), clause); at != std::sregex_iterator(); ++at) {
    const Cell cell{std::stoul((*at)[1]), std::stoul((*at)[2])};
    std::string kinds = (*at)[3];
    // "its ground (3 pieces)" holds a ", " of its own: none.
    std::stringstream list(std::regex_replace(kinds, std::regex(", "), "\n"));
    for (std::string kind; std::getline(list, kind);) {
      std::smatch count;
      if (std::regex_match(kind, count, many) || std::regex_match(kind, count, ground))
        said[cell] += std::stoi(count[1]);
      else
        said[cell] += 1;
    }
  }
  return said;
}

// The shipped world after it has lived a minute of game time, saved: its
// player's region and another one holding things, plants and creatures
// keep store files of every kind the world makes. The player holds the
// pickaxe that lay by the spawn point (a damaged model store once turned it
// into an unnamed item, drawn nowhere). Made once per process.
class LivedInWorld {
 public:
  static const LivedInWorld& Instance() {
    static const LivedInWorld lived;
    return lived;
  }

  fs::path Folder() const { return scratch_.path / "Saves" / kWorldName; }
  Cell PlayersRegion() const { return player_; }
  Cell OtherRegion() const { return other_; }
  // The entities as the save holds them.
  const StoredEntities& Entities() const { return entities_; }
  std::uint32_t Player() const { return playerId_; }
  std::uint32_t HeldPickaxe() const { return pickaxe_; }

  // A copy of the saved world at `folder`. The height map is linked, not
  // copied: a world opens it for reading and replaces it whole.
  void CopyTo(const fs::path& folder) const {
    fs::create_directories(folder);
    for (const auto& entry : fs::directory_iterator(Folder())) {
      const fs::path to = folder / entry.path().filename();
      if (entry.path().filename() != "Assets") {
        fs::copy(entry.path(), to, fs::copy_options::recursive);
        continue;
      }
      fs::create_directories(to);
      for (const auto& asset : fs::directory_iterator(entry.path())) {
        if (asset.path().extension() == ".map")
          fs::create_hard_link(asset.path(), to / asset.path().filename());
        else
          fs::copy(asset.path(), to / asset.path().filename(), fs::copy_options::recursive);
      }
    }
  }

 private:
  LivedInWorld() {
    ShippedWorld world(scratch_.path / "Saves");
    {
      player_seat::PlayerSeat seat(world);
      playerId_ = seat.player;
      pickaxe_ = seat.TakePickaxe();
    }
    world.Tick(0.1, 600);
    world.CloseAndContinue();
    EXPECT_EQ(world.Regions().GetProxy<world::Agent>(playerId_)->Get<world::Agent>().heldItem, pickaxe_)
        << "the saved player does not hold the pickaxe";
    entities_ = EntitiesOf(world.Regions());
    std::map<Cell, std::set<std::uint64_t>> masks;
    for (const auto& [id, entity] : entities_) {
      masks[entity.cell].insert(entity.mask);
      if (entity.mask & world.Regions().typeTable.Bit<world::Player>()) player_ = entity.cell;
    }
    // The other region: the one holding the most kinds of things.
    std::size_t most = 0;
    for (const auto& [cell, held] : masks) {
      if (cell != player_ && held.size() > most) {
        most = held.size();
        other_ = cell;
      }
    }
  }

  world_test::ScratchFolder scratch_;
  Cell player_;
  Cell other_;
  StoredEntities entities_;
  std::uint32_t playerId_ = 0;
  std::uint32_t pickaxe_ = 0;
};

enum class Damage { kJunk, kZeros, kCutShort, kEmpty, kSwapped };

const char* NameOf(Damage damage) {
  switch (damage) {
    case Damage::kJunk: return "Junk";
    case Damage::kZeros: return "Zeros";
    case Damage::kCutShort: return "CutShort";
    case Damage::kEmpty: return "Empty";
    case Damage::kSwapped: return "Swapped";
  }
  return "";
}

enum class Place { kPlayersRegion, kOtherRegion, kWorld };

// Whether the world must open, must be refused, or may do either (as long as
// it says why).
enum class Outcome { kEither, kOpens, kRefused };

struct DamagedFile {
  Place place;
  std::string file;  // in the region's folder, or in the world's
  Damage damage;
  Outcome outcome = Outcome::kEither;
  // What the player reads must hold this (besides the file's name).
  std::string says;
};

std::string CaseName(const testing::TestParamInfo<DamagedFile>& info) {
  std::string name = info.param.file + NameOf(info.param.damage);
  std::replace_if(name.begin(), name.end(), [](char c) { return !std::isalnum(static_cast<unsigned char>(c)); }, '_');
  return name;
}

fs::path RegionFolder(const fs::path& world, Cell cell) {
  return world / "Component" / (std::to_string(cell.first) + "," + std::to_string(cell.second));
}

// The file of that name of the other region, else of any region but the
// one damaged; of a type only that region holds (the player's), the other
// region's positions file of the same kind (another store's file in its place).
fs::path Namesake(const fs::path& world, Cell damaged, Cell other, const std::string& file) {
  if (fs::exists(RegionFolder(world, other) / file)) return RegionFolder(world, other) / file;
  for (const auto& region : fs::directory_iterator(world / "Component")) {
    if (region.path() != RegionFolder(world, damaged) && fs::exists(region.path() / file)) return region.path() / file;
  }
  return RegionFolder(world, other) / ("1" + fs::path(file).extension().string());
}

void Damaged(const fs::path& file, Damage damage, const fs::path& namesake) {
  std::string bytes = world_test::ReadBytes(file);
  std::mt19937 random(static_cast<std::uint32_t>(std::hash<std::string>()(file.filename().string())));
  switch (damage) {
    case Damage::kJunk:
      for (char& byte : bytes) byte = static_cast<char>(random());
      break;
    case Damage::kZeros:
      std::fill(bytes.begin(), bytes.end(), '\0');
      break;
    case Damage::kCutShort:
      bytes.resize(bytes.size() / 2);
      break;
    case Damage::kEmpty:
      bytes.clear();
      break;
    case Damage::kSwapped:
      bytes = world_test::ReadBytes(namesake);
      break;
  }
  // A new file: the one there may be linked to the lived-in world's.
  fs::remove(file);
  world_test::WriteBytes(file, bytes);
}

class DamagedSaveTest : public world_test::WorldTest, public testing::WithParamInterface<DamagedFile> {
 protected:
  void TearDown() override { DetachDrawing(); }

  // Frames as the game runs them, the render system drawing on its device.
  void RunFrames(ShippedWorld& world, int count) {
    AttachDrawing(world);
    for (int frame = 0; frame < count; ++frame) {
      MainThreadQueue::Instance().RunPending();
      world.Get().Update(0.05);
    }
    DetachDrawing();
  }
};

TEST_P(DamagedSaveTest, OpensSayingEveryLossOrIsRefusedSayingWhyAndRunsOn) {
  const LivedInWorld& lived = LivedInWorld::Instance();
  const DamagedFile& damaged = GetParam();
  const fs::path saves = scratch.path / "Saves";
  fs::path file;
  std::unique_ptr<ShippedWorld> world;
  std::string refused;
  try {
    world = std::make_unique<ShippedWorld>(saves, [&](const fs::path& folder) {
      lived.CopyTo(folder);
      fs::path namesake;
      if (damaged.place == Place::kWorld) {
        file = folder / damaged.file;
      } else {
        const Cell cell = damaged.place == Place::kPlayersRegion ? lived.PlayersRegion() : lived.OtherRegion();
        const Cell other = damaged.place == Place::kPlayersRegion ? lived.OtherRegion() : lived.PlayersRegion();
        file = RegionFolder(folder, cell) / damaged.file;
        namesake = Namesake(folder, cell, other, damaged.file);
      }
      // "<folder>/*": every file of the folder (an asset set's records).
      if (file.filename() == "*") {
        file = file.parent_path();
        ASSERT_TRUE(fs::is_directory(file)) << file;
        for (const auto& entry : fs::directory_iterator(file)) Damaged(entry.path(), damaged.damage, {});
        return;
      }
      ASSERT_TRUE(fs::exists(file)) << file << ": the lived-in world holds no such file";
      if (damaged.damage == Damage::kSwapped) {
        ASSERT_TRUE(fs::exists(namesake)) << namesake;
      }
      Damaged(file, damaged.damage, namesake);
    });
  } catch (const std::exception& error) {
    refused = error.what();
  }
  // What a player reads must name the file (a store's files by their type,
  // a folder's records by their folder).
  const std::string named = damaged.place == Place::kWorld ? file.filename().string() : file.stem().string() + ".";
  const std::string read = world ? world->Get().GetOpeningLosses() : refused;
  EXPECT_NE(read.find(damaged.says), std::string::npos) << "does not say \"" << damaged.says << "\": " << read;
  if (damaged.outcome != Outcome::kEither) {
    EXPECT_EQ(world != nullptr, damaged.outcome == Outcome::kOpens) << (world ? "opened: " : "refused: ") << read;
  }
  if (!world) {
    EXPECT_NE(refused.find(named), std::string::npos) << "refused without naming " << named << ": " << refused;
    return;
  }

  // What it opened with is what the save held, but for what it said it lost.
  const std::string said = world->Get().GetOpeningLosses();
  const StoredEntities opened = EntitiesOf(world->Regions());
  const bool newPlayer = said.find("a new player starts") != std::string::npos;
  const auto playerBit = world->Regions().typeTable.Bit<world::Player>();
  // The stored forms of networks (2048.dat) and voxel models (16.dat) keep
  // no entity id: swapped with another region's file of records of the same
  // sizes, they give this region's creatures that region's networks, which
  // nothing in the files can tell. The other types must not change.
  const bool idless = damaged.damage == Damage::kSwapped &&
                      (damaged.file.rfind("2048.", 0) == 0 || damaged.file.rfind("16.", 0) == 0);
  const auto sameRecords = [idless](const StoredEntity& a, const StoredEntity& b) {
    for (std::size_t type = 0; type < a.records.size(); ++type) {
      if (a.records[type] != b.records[type] && (kKeepsId[type] || !idless)) return false;
    }
    return true;
  };
  int changed = 0;
  for (const auto& [id, entity] : opened) {
    const auto before = lived.Entities().find(id);
    if (before == lived.Entities().end()) {
      EXPECT_TRUE(newPlayer && (entity.mask & playerBit) != 0)
          << "entity " << id << " of mask " << entity.mask << " was not in the save; said: " << said;
      continue;
    }
    if ((before->second.mask != entity.mask || !sameRecords(before->second, entity)) && ++changed <= 3)
      ADD_FAILURE() << "entity " << id << " of mask " << before->second.mask << " opened changed, unsaid: " << said;
  }
  // A world without its player could not be played.
  EXPECT_EQ(std::count_if(opened.begin(), opened.end(), [&](const auto& entity) { return (entity.second.mask & playerBit) != 0; }),
            1)
      << "the world opened without a player: " << said;
  std::map<Cell, int> lost;
  for (const auto& [id, entity] : lived.Entities())
    if (!opened.contains(id)) ++lost[entity.cell];
  EXPECT_EQ(SaidLosses(said), lost) << "said: " << said;
  if (!lost.empty()) {
    EXPECT_NE(said.find(named), std::string::npos) << "said without naming " << named << ": " << said;
  }
  // The region's sound files are not blamed with the damaged one.
  if (damaged.place != Place::kWorld) {
    const std::regex storeFile(R"(\b(\d+)\.(dat|index)\b)");
    for (auto at = std::sregex_iterator(said.begin(), said.end(), storeFile); at != std::sregex_iterator(); ++at)
      EXPECT_EQ((*at)[1].str() + ".", named) << "an undamaged file is blamed: " << said;
  }

  RunFrames(*world, 20);
  // What the player holds is the pickaxe it held, drawn as the pickaxe, or
  // nothing (the pickaxe was said lost, or a new player starts).
  for (const auto& [id, entity] : opened) {
    if ((entity.mask & playerBit) == 0) continue;
    const std::uint32_t held = world->Regions().GetProxy<world::Agent>(id)->Get<world::Agent>().heldItem;
    if (held == 0) continue;
    EXPECT_EQ(held, lived.HeldPickaxe()) << "the player holds another thing; said: " << said;
    const std::vector<std::uint32_t> pickaxes = DrawnAs(*world, GameAssetId("pickaxe"));
    EXPECT_NE(std::find(pickaxes.begin(), pickaxes.end(), held), pickaxes.end())
        << "the held pickaxe is no longer drawn as the pickaxe; said: " << said;
  }
  // Saved so, it opens again without a further loss (what is kept as
  // stored because it cannot be read is made afresh again, and said again).
  // Random bytes reach the most of what a save and a second opening do.
  if (damaged.place != Place::kWorld && damaged.damage != Damage::kJunk) return;
  world->CloseAndContinue();
  EXPECT_EQ(world->Get().GetOpeningLosses().find("lost"), std::string::npos)
      << "opened again after its save: " << world->Get().GetOpeningLosses();
  RunFrames(*world, 5);
}

// The game's first opening after it starts: nothing has made a world yet, so
// the creatures' networks have no reader installed when the stores open. The
// world opens whole, not a creature lost.
class FirstOpeningTest : public world_test::WorldTest {};

TEST_F(FirstOpeningTest, AWorldOpenedFirstAfterTheGameStartsKeepsItsCreatures) {
  const LivedInWorld& lived = LivedInWorld::Instance();
  world::SetNeuralNetFormat(nullptr);
  ShippedWorld world(scratch.path / "Saves", [&](const fs::path& folder) { lived.CopyTo(folder); });
  EXPECT_EQ(world.Get().GetOpeningLosses(), "");
  const StoredEntities opened = EntitiesOf(world.Regions());
  EXPECT_EQ(opened.size(), lived.Entities().size());
  const auto agentBit = world.Regions().typeTable.Bit<world::Agent>();
  EXPECT_GT(std::count_if(opened.begin(), opened.end(), [&](const auto& entity) { return (entity.second.mask & agentBit) != 0; }),
            1);
}

// Every store file the region has: the player's region those of all kinds the
// world makes (no voxel models, 16); the other one all but the player's own
// (4, 256) and the world's ground (1024, one entity, where the player is).
std::vector<DamagedFile> StoreFiles(Place place, Damage damage) {
  std::vector<DamagedFile> files;
  std::vector<int> bits{1, 2, 8, 32, 64, 128, 512, 2048};
  if (place == Place::kPlayersRegion) bits.insert(bits.end(), {4, 256, 1024});
  for (const int bit : bits) {
    for (const char* extension : {".dat", ".index"}) files.push_back({place, std::to_string(bit) + extension, damage, Outcome::kEither, ""});
  }
  return files;
}

INSTANTIATE_TEST_SUITE_P(PlayersRegionJunk, DamagedSaveTest,
                         testing::ValuesIn(StoreFiles(Place::kPlayersRegion, Damage::kJunk)), CaseName);
INSTANTIATE_TEST_SUITE_P(PlayersRegionZeros, DamagedSaveTest,
                         testing::ValuesIn(StoreFiles(Place::kPlayersRegion, Damage::kZeros)), CaseName);
INSTANTIATE_TEST_SUITE_P(PlayersRegionCutShort, DamagedSaveTest,
                         testing::ValuesIn(StoreFiles(Place::kPlayersRegion, Damage::kCutShort)), CaseName);
INSTANTIATE_TEST_SUITE_P(PlayersRegionSwapped, DamagedSaveTest,
                         testing::ValuesIn(StoreFiles(Place::kPlayersRegion, Damage::kSwapped)), CaseName);
INSTANTIATE_TEST_SUITE_P(OtherRegionJunk, DamagedSaveTest,
                         testing::ValuesIn(StoreFiles(Place::kOtherRegion, Damage::kJunk)), CaseName);
INSTANTIATE_TEST_SUITE_P(OtherRegionZeros, DamagedSaveTest,
                         testing::ValuesIn(StoreFiles(Place::kOtherRegion, Damage::kZeros)), CaseName);
INSTANTIATE_TEST_SUITE_P(OtherRegionCutShort, DamagedSaveTest,
                         testing::ValuesIn(StoreFiles(Place::kOtherRegion, Damage::kCutShort)), CaseName);
INSTANTIATE_TEST_SUITE_P(OtherRegionSwapped, DamagedSaveTest,
                         testing::ValuesIn(StoreFiles(Place::kOtherRegion, Damage::kSwapped)), CaseName);

// The world's other files, with what each must lead to.
std::vector<DamagedFile> WorldFiles() {
  std::vector<DamagedFile> files;
  const auto add = [&files](const char* file, std::initializer_list<Damage> damages, Outcome outcome,
                            const std::string& says) {
    for (const Damage damage : damages) files.push_back({Place::kWorld, file, damage, outcome, says});
  };
  const auto all = {Damage::kJunk, Damage::kZeros, Damage::kCutShort, Damage::kEmpty};
  // Without its table nothing says which thing is which.
  add("Component/entity.index", all, Outcome::kRefused, "entity.index");
  // The air and the evolution's record start afresh.
  add("Component/global.index", {Damage::kJunk, Damage::kZeros, Damage::kCutShort}, Outcome::kOpens,
      "its air is made afresh");
  add("Component/global.index", {Damage::kEmpty}, Outcome::kOpens, "its air is made afresh");
  // The air lies before the evolution's record: a file cut short may keep it.
  add("Component/global.dat", all, Outcome::kOpens, "afresh (global.dat holds ");
  add("Config/world.json", {Damage::kJunk}, Outcome::kRefused, "world.json\" is not JSON (line 1: ");
  add("Config/world.json", {Damage::kEmpty}, Outcome::kRefused, "world.json\" is empty");
  for (const char* system : {"Config/System/PlayerSystem.json", "Config/System/AtmosphereSystem.json"}) {
    add(system, {Damage::kJunk}, Outcome::kOpens, "is not JSON (line 1: ");
    add(system, {Damage::kEmpty}, Outcome::kOpens, "is empty, so that system runs with the game's own settings");
  }
  // New asset ids go on after the stored ones.
  add("Assets/Next_Entity.txt", {Damage::kJunk, Damage::kEmpty}, Outcome::kOpens, "");
  // Without the names and sizes of its height map the ground would be sea.
  add("Assets/PathID/*", {Damage::kJunk, Damage::kEmpty}, Outcome::kRefused, "PathID");
  add("Assets/HeightMapAsset/*", {Damage::kJunk, Damage::kEmpty}, Outcome::kRefused, "HeightMapAsset");
  add("Assets/terrain.map", {Damage::kCutShort}, Outcome::kRefused, "terrain.map");
  add("Assets/tree.cmf", {Damage::kJunk}, Outcome::kOpens, "cannot be loaded");
  return files;
}

INSTANTIATE_TEST_SUITE_P(WorldFiles, DamagedSaveTest, testing::ValuesIn(WorldFiles()), CaseName);

}  // namespace
}  // namespace shipped_world
