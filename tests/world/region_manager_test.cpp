/*
 * Drives a RegionManager through grid building, point lookup, loading around the player, creating
 * and moving entities, and saving and reopening a world. Most cases use a world 512 wide with
 * regions of 64, so there are 8 by 8 cells and cell (i, j) has id i * 8 + j. Listener objects note
 * the events a call raises, and the tests compare them with what the caches and proxies then hold.
 * A mask change that adds a type takes two steps: SetComponentMask moves the existing records,
 * then the caller appends the new one to the region. Worlds are closed by ending the manager's
 * block, and files are compared only after that.
 */
#include "world/region_manager.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <mutex>
#include <set>
#include <sstream>
#include <string>
#include <typeinfo>
#include <utility>
#include <vector>

#include "world/entity_table_file.h"
#include "world/stored_form.h"
#include "world_test_support.h"

namespace {

using namespace world;

// The id is left for CreateEntity to fill in. Only x and z choose the cell, so y stays 0.
Position PositionAt(float x, float z) { return Position({x, 0, z}, {0, 0, 0, 1}, {1, 1, 1}); }

// The record of a newly set bit, stamped with its entity's id as callers do.
Movement MovementOf(uint32_t id, platform::math::float3 velocity) {
  Movement movement(velocity, {0, 0, 0});
  movement.id = id;
  return movement;
}

// Turns a record into a string that can be compared after its manager is gone. Raw types give
// their whole memory image, padding included; the others are written out through their own Write.
// The id is appended there so that equal content under a different entity still compares unequal,
// whether or not Write puts the id out.
template <typename T>
std::string Bytes(const T& record) {
  if constexpr (kStoredRaw<T>) {
    return std::string(reinterpret_cast<const char*>(&record), sizeof(T));
  } else {
    std::ostringstream out;
    record.Write(out);
    return std::move(out).str() + "#" + std::to_string(record.id);
  }
}

// Events 0, 1 and 2 as (event, region id) in the order heard.
class LoadedSetEvents {
 public:
  // The handlers capture this, so the object has to live as long as anything can raise these
  // events. They are registered under the world generation current at construction.
  LoadedSetEvents() {
    const auto key = EventBus::worldGeneration.load();
    for (int32_t event : {event_id::RegionLoaded, event_id::RegionUnloaded}) {
      EventBus::AddListener<RegionManager::RegionPtr>(
          event, [this, event](RegionManager::RegionPtr region) { Hear(event, region->id); }, key, false);
    }
    // This event brings no region, so it is noted as (0, 0); the event number keeps it apart from
    // a load or unload of region 0.
    EventBus::AddListener<>(event_id::LoadedSetUpdated, [this] { Hear(0, 0); }, key, false);
  }

  // Hands over what was heard and leaves the list empty, so a test sees just the events since its
  // last call. The lock is shared with Hear, which lets handlers run on another thread than the
  // test.
  std::vector<std::pair<int32_t, uint32_t>> Take() {
    std::lock_guard lock(mutex);
    return std::exchange(heard, {});
  }

 private:
  void Hear(int32_t event, uint32_t region) {
    std::lock_guard lock(mutex);
    heard.emplace_back(event, region);
  }

  std::mutex mutex;
  std::vector<std::pair<int32_t, uint32_t>> heard;
};

// Event 3 as (region id, entity id, mask).
class MaskEvents {
 public:
  // The event is noted first and the callback runs after it, while the raising call is still under
  // way, so a callback can look at the state the manager shows to listeners. No lock is taken
  // here: heard must be read on the thread that raises the event.
  explicit MaskEvents(std::function<void()> onEvent = {}) : onEvent(std::move(onEvent)) {
    EventBus::AddListener<RegionManager::RegionPtr, uint32_t, uint64_t>(
        event_id::EntityMaskChanged,
        [this](RegionManager::RegionPtr region, uint32_t entity, uint64_t mask) {
          heard.emplace_back(region->id, entity, mask);
          // Needs this->, as the plain name would mean the constructor's parameter, which is not
          // captured and has been moved from.
          if (this->onEvent) this->onEvent();
        },
        EventBus::worldGeneration.load(), false);
  }
  std::vector<std::tuple<uint32_t, uint32_t, uint64_t>> heard;
  std::function<void()> onEvent;
};

// Ids of the cells from..to in both directions, both ends included. Square(8, 0, 3) gives the 16
// ids 0-3, 8-11, 16-19 and 24-27.
std::set<uint32_t> Square(uint32_t perSide, uint32_t from, uint32_t to) {
  std::set<uint32_t> ids;
  for (uint32_t i = from; i <= to; ++i)
    for (uint32_t j = from; j <= to; ++j) ids.insert(i * perSide + j);
  return ids;
}

// The set drops order and repeats, so a region announced twice does not show here; a test that
// cares must also check the length of the list.
std::set<uint32_t> RegionsOf(const std::vector<std::pair<int32_t, uint32_t>>& heard, int32_t event) {
  std::set<uint32_t> ids;
  for (const auto& [e, id] : heard)
    if (e == event) ids.insert(id);
  return ids;
}

class RegionManagerTest : public world_test::WorldTest {
 protected:
  std::filesystem::path Folder() {
    const auto folder = scratch.path / "Component";
    std::filesystem::create_directories(folder);
    return folder;
  }
};

// The expected id is i * perSide + j and the rectangle starts at (i * regionWidth, j *
// regionWidth). For the first case 1280 / 64 = 20 per side, so cell (3, 17) has id 3 * 20 + 17 =
// 77 and starts at (192, 1088).
struct GridCase {
  uint32_t width, regionWidth, i, j;
  uint32_t id;
  RegionRectangle rectangle;
  const char* folder;
};

TEST_F(RegionManagerTest, GridRegionsHaveTheirIdsFoldersAndSquares) {
  const GridCase cases[] = {
      {1280, 64, 3, 17, 77, {192, 1088, 64, 64}, "3,17"},
      {512, 64, 3, 5, 29, {192, 320, 64, 64}, "3,5"},
      {512, 64, 0, 0, 0, {0, 0, 64, 64}, "0,0"},
      {512, 64, 7, 7, 63, {448, 448, 64, 64}, "7,7"},
      {100, 64, 0, 0, 0, {0, 0, 64, 64}, "0,0"},
  };
  for (const GridCase& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + "/" + std::to_string(c.regionWidth));
    world_test::ScratchFolder folder;
    RegionManager manager(folder.path, c.width, c.regionWidth, 10);
    // Whole-number division: a width of 100 with regions of 64 gives a single region per side, and
    // the remainder of 36 gets no region of its own.
    const uint32_t perSide = c.width / c.regionWidth;
    EXPECT_EQ(manager.regionsPerSide, perSide);
    ASSERT_EQ(manager.grid.size(), perSide);
    const auto& region = *manager.grid[c.i][c.j];
    EXPECT_EQ(region.id, c.id);
    EXPECT_EQ(region.i, c.i);
    EXPECT_EQ(region.j, c.j);
    EXPECT_EQ(region.rectangle, c.rectangle);
    EXPECT_EQ(region.folder, folder.path / c.folder);
    EXPECT_TRUE(std::filesystem::is_directory(region.folder));
    std::set<uint32_t> ids;
    for (const auto& row : manager.grid)
      for (const auto& cell : row) ids.insert(cell->id);
    // As many distinct ids as cells, with perSide * perSide - 1 as the largest, together prove
    // that the ids run from 0 without a gap.
    EXPECT_EQ(ids.size(), size_t{perSide} * perSide);
    EXPECT_EQ(*ids.rbegin(), perSide * perSide - 1);
    EXPECT_EQ(manager.GetAllRegions().size(), ids.size());
    EXPECT_TRUE(manager.loadedRegions.empty());
  }
}

TEST_F(RegionManagerTest, ImpossibleGridsAreRefusedBeforeAnythingIsWritten) {
  struct Case {
    uint32_t width, regionWidth;
    const char* mentions;
  };
  // In order: a division by zero, a world narrower than one region (32 / 64 = 0 per side), 514 / 2
  // = 257 regions per side, and a count whose square wraps to 1 in 32 bits, so that a limit
  // checked on that product would let it through.
  for (const Case& c : {Case{512, 0, "regionWidth"}, Case{32, 64, "width"}, Case{257 * 2, 2, "257"},
                        Case{std::numeric_limits<uint32_t>::max(), 1, "regions per side"}}) {
    SCOPED_TRACE(std::to_string(c.width) + "/" + std::to_string(c.regionWidth));
    world_test::ScratchFolder folder;
    try {
      RegionManager manager(folder.path, c.width, c.regionWidth, 10);
      ADD_FAILURE() << "accepted";
    } catch (const std::logic_error& e) {
      EXPECT_NE(std::string(e.what()).find(c.mentions), std::string::npos) << e.what();
    }
    // The refusal has to come before the region folders are made, or a mistyped width would leave
    // a half-made world on disk.
    EXPECT_TRUE(std::filesystem::is_empty(folder.path));
  }
}

TEST_F(RegionManagerTest, PointsFallIntoCellsAndOutsidePointsIntoBorderCells) {
  RegionManager manager(Folder(), 512, 64, 50);
  struct Case {
    float x, z;
    uint32_t i, j;
  };
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // A point on a cell's lower edge belongs to that cell: 64 falls in 1 and 448 in 7, while 63.9 is
  // still in 0. Below the world gives 0 and beyond it gives 7, as 517 / 64 would be 8. NaN counts
  // as 0. Values like 1e30 must be limited before they become integers, since converting an
  // out-of-range float is undefined.
  for (const Case& c : {Case{-10, 0, 0, 0}, Case{512 + 5, 63.9f, 7, 0}, Case{64, 191.5f, 1, 2}, Case{nan, 1e30f, 0, 7},
                        Case{-1e30f, 448, 0, 7}}) {
    SCOPED_TRACE(std::to_string(c.x) + "," + std::to_string(c.z));
    EXPECT_EQ(manager.CellOf(c.x, c.z), std::make_pair(c.i, c.j));
    EXPECT_EQ(manager.GetRegionIdsAt({c.x, 0, c.z}), (std::unordered_set<uint32_t>{c.i * 8 + c.j}));
  }
}

TEST_F(RegionManagerTest, TheLoadedSetFollowsThePlayerAndAnnouncesItsChanges) {
  LoadedSetEvents events;  // outlives the manager, whose destruction raises event 2
  RegionManager manager(Folder(), 512, 64, 50);

  // Cells from floor(50 / 64) to ceil(150 / 64): 0 to 3, one beyond x + range.
  EventBus::Raise<float, float>(event_id::PlayerPosition, 100, 100);
  auto heard = events.Take();
  EXPECT_EQ(RegionsOf(heard, event_id::RegionLoaded), Square(8, 0, 3));
  EXPECT_TRUE(RegionsOf(heard, event_id::RegionUnloaded).empty());
  ASSERT_FALSE(heard.empty());
  EXPECT_EQ(heard.back(), std::make_pair(0, 0u));
  // 16 loads and one closing update. The count rules out a region announced twice, which the sets
  // above would hide.
  EXPECT_EQ(heard.size(), 17u);
  const std::set<uint32_t> square = Square(8, 0, 3);
  EXPECT_EQ(RegionManager::GetRegionIds(manager.GetLoadedRegions()),
            (std::unordered_set<uint32_t>(square.begin(), square.end())));

  manager.UpdateLoadedRegions(100, 100, 50);
  // Nothing entered or left, yet the update is still announced: it marks a finished pass, not a
  // difference.
  EXPECT_EQ(events.Take(), (std::vector<std::pair<int32_t, uint32_t>>{{0, 0}}));

  // x + range = 128 is a whole number of regions: the upper cell is 2.
  manager.UpdateLoadedRegions(78, 78, 50);
  heard = events.Take();
  // The square shrinks from cells 0-3 to 0-2, so row 3 and column 3 go: 16 - 9 = 7 regions, with
  // ids 3, 11, 19 and 24 to 27.
  std::set<uint32_t> left = Square(8, 0, 3);
  for (uint32_t id : Square(8, 0, 2)) left.erase(id);
  EXPECT_EQ(RegionsOf(heard, event_id::RegionUnloaded), left);
  EXPECT_TRUE(RegionsOf(heard, event_id::RegionLoaded).empty());
  EXPECT_EQ(heard.back(), std::make_pair(0, 0u));

  // Far outside: clamped to the last cells.
  manager.UpdateLoadedRegions(5000, 5000, 10);
  heard = events.Take();
  EXPECT_EQ(RegionsOf(heard, event_id::RegionLoaded), (std::set<uint32_t>{63}));
  EXPECT_EQ(RegionsOf(heard, event_id::RegionUnloaded), Square(8, 0, 2));
}

TEST_F(RegionManagerTest, CreatingAnEntityRaisesOneEventOnceAllRecordsAreIn) {
  RegionManager manager(Folder(), 512, 64, 50);
  size_t recordsAtEvent = 0;
  // Runs inside the event and counts the new entity's records. Were the event raised before the
  // last record was in, the sum would be below 3 or at() would throw for a mask without a cache.
  MaskEvents events([&] {
    const auto& region = manager.grid[1][2];
    recordsAtEvent = region->Caches<Position>().at(97)->records.size() + region->Caches<Model>().at(97)->records.size() +
                     region->Caches<Collision>().at(97)->records.size();
  });
  Position position = PositionAt(70, 130);
  Model model(5, 0);
  Collision collision(5, 0, 1.0f, true);
  EXPECT_EQ(manager.CreateEntity(position, model, collision), 1u);
  // (70, 130) lies in cell (1, 2), so region 10. Mask 97 is Position 1, Collision 32 and Model 64,
  // whatever the order of the arguments.
  EXPECT_EQ(events.heard, (std::vector<std::tuple<uint32_t, uint32_t, uint64_t>>{{1 * 8 + 2, 1, 97}}));
  EXPECT_EQ(recordsAtEvent, 3u);
  // The new id is written back into the caller's own records.
  EXPECT_EQ(position.id, 1u);
  EXPECT_EQ(collision.id, 1u);
  EXPECT_EQ(manager.GetEntityRegionIds(1), (std::unordered_set<uint32_t>{10}));

  Position second = PositionAt(1, 1);
  Terrain terrain;
  EXPECT_EQ(manager.CreateEntity(second, terrain), 2u);
  EXPECT_EQ(std::get<2>(events.heard.back()), 1025u);
}

TEST_F(RegionManagerTest, MaskChangesAndRegionChangesMoveTheRecords) {
  MaskEvents events;
  RegionManager manager(Folder(), 512, 64, 50);
  Position position = PositionAt(10, 10);
  Model model(3, 0);
  const uint32_t id = manager.CreateEntity(position, model);
  Position other = PositionAt(20, 20);
  Model otherModel(4, 0);
  const uint32_t otherId = manager.CreateEntity(other, otherModel);
  // Drops the two creation events, so the list compared at the end holds just the changes made
  // below.
  events.heard.clear();

  // Refused calls return false and raise nothing: an id not handed out, the id 0 that stands for
  // no entity, and a move that ends in the cell it began in.
  EXPECT_FALSE(manager.SetComponentMask(99, 1));
  EXPECT_FALSE(manager.SetComponentMask(0, 1));
  EXPECT_FALSE(manager.ChangeRegion(99, {100, 0, 100}));
  EXPECT_FALSE(manager.ChangeRegion(id, {30, 0, 40})) << "same cell";
  EXPECT_TRUE(events.heard.empty());

  // Add Movement: the caller appends the new record after the move.
  ASSERT_TRUE(manager.SetComponentMask(id, 67));
  // Must use the new mask, 67 = Position 1, Movement 2 and Model 64. Until this call the mask has
  // one Movement record fewer than Position and Model records, and the types of a mask are matched
  // by index.
  manager.grid[0][0]->AddComponent(MovementOf(id, {1, 2, 3}), 67);
  auto proxy = manager.GetProxy<Position, Model>(id);
  ASSERT_TRUE(proxy);
  // Asset 3, not the other entity's 4: the record followed its own entity into the new mask.
  EXPECT_EQ(proxy->Get<Model>().modelAssetId, 3);
  EXPECT_EQ(proxy->index, 0);
  EXPECT_EQ(manager.GetProxy<Position>(otherId)->index, 0) << "the other entity closed the gap";

  // Into the region of (200, 70): cell (3, 1), id 25.
  ASSERT_TRUE(manager.ChangeRegion(id, {200, 0, 70}));
  EXPECT_EQ(manager.GetEntityRegionIds(id), (std::unordered_set<uint32_t>{25}));
  // The mask's cache stays behind in the old region with no records in it.
  EXPECT_TRUE(manager.grid[0][0]->Caches<Position>().at(67)->records.empty());
  EXPECT_EQ(manager.grid[3][1]->Caches<Movement>().at(67)->records.at(0).id, id);
  EXPECT_EQ((manager.GetProxy<Position, Movement, Model>(id)->Get<Movement>().velocity.y), 2);

  // Mask 0: gone everywhere, the table keeps the id.
  ASSERT_TRUE(manager.SetComponentMask(id, 0));
  EXPECT_FALSE(manager.GetProxy<Position>(id));
  EXPECT_TRUE(manager.GetEntityRegionIds(id).empty());
  // Removal is final: an id whose mask was set to 0 cannot be given components again.
  EXPECT_FALSE(manager.SetComponentMask(id, 1));
  EXPECT_TRUE(manager.grid[3][1]->Caches<Model>().at(67)->records.empty());

  // One move between regions raises two events: mask 0 for the region left, then the full mask for
  // the region entered. To a listener of region 0 a move away therefore looks the same as a
  // removal.
  EXPECT_EQ(events.heard, (std::vector<std::tuple<uint32_t, uint32_t, uint64_t>>{
                              {0, id, 67}, {0, id, 0}, {25, id, 67}, {25, id, 0}}));
}

// Every record of one entity, as bytes, per type.
struct EntityRecords {
  uint32_t id = 0;
  // Keyed by typeid name, which is enough here because captures are compared only within one run
  // of the program.
  std::map<std::string, std::string> bytes;
};

// Copies the bytes out, so a capture outlives its manager. Without a proxy the map stays empty,
// which shows up as a difference only against a capture that did find its entity.
template <typename... Ts>
EntityRecords Capture(RegionManager& manager, uint32_t id) {
  EntityRecords captured{id, {}};
  auto proxy = manager.GetProxy<Ts...>(id);
  if (!proxy) return captured;
  ((captured.bytes[typeid(Ts).name()] = Bytes(proxy->template Get<Ts>())), ...);
  return captured;
}

TEST_F(RegionManagerTest, AWorldSavedAndReopenedHoldsTheSameBytes) {
  const auto folder = Folder();
  std::vector<EntityRecords> before;
  uint32_t player = 0, item = 0, shape = 0, otherShape = 0;
  {
    RegionManager manager(folder, 512, 64, 50);
    Position p = PositionAt(100, 300);
    Player playerRecord;
    playerRecord.cameraMode = 1;
    Movement m({1, 0, 0}, {0, 1, 0});
    Interaction interaction;
    // Ids are handed out in order: the player 1, the three items 2 to 4, the two voxel shapes 5
    // and 6, the terrain 7. Adding an entity in between shifts this number and the 8 expected
    // after the reopen.
    interaction.target = 7;  // the last entity made below
    Model model(7, 1);
    Collision collision(7, 1, 0.25f, false);
    Inventory inventory(1.5f, 2.5f, 3);
    inventory.entries.emplace_back(11, 2, 5);
    Agent agent(1048575);
    agent.age = 12.5;
    player = manager.CreateEntity(p, playerRecord, m, interaction, model, collision, inventory, agent);

    for (int k = 0; k < 3; ++k) {
      Position itemPosition = PositionAt(10.0f + 100 * k, 20);
      Collision itemCollision(k, 0, 1, true);
      Model itemModel(k, 0);
      const uint32_t made = manager.CreateEntity(itemPosition, itemCollision, itemModel);
      // The middle item stands at x = 110, z = 20, so in cell (1, 0), which is why its Movement
      // goes to grid[1][0] below.
      if (k == 1) item = made;
    }
    for (uint32_t sizeX : {2u, 3u}) {
      Position at = PositionAt(400, 400);
      VoxelGridModel voxels;
      voxels.grid = ModelVoxelGrid(sizeX, 1, 2);
      // Marks the last cell of each grid with a value that depends on its size, so the two shapes
      // differ in content as well as in dimensions.
      voxels.grid.At(sizeX - 1, 0, 1).entries.insert({int32_t(sizeX), 1});
      (sizeX == 2 ? shape : otherShape) = manager.CreateEntity(at, voxels);
    }
    Position terrainAt = PositionAt(0, 0);
    Terrain terrain;
    manager.CreateEntity(terrainAt, terrain);

    ASSERT_TRUE(manager.SetComponentMask(item, 97 | 2));
    manager.grid[1][0]->AddComponent(MovementOf(item, {0, 0, 4}), 97 | 2);

    before = {Capture<Position, Player, Movement, Interaction, Model, Collision, Inventory, Agent>(manager, player),
              Capture<Position, Collision, Model, Movement>(manager, item),
              Capture<Position, VoxelGridModel>(manager, shape),
              Capture<Position, VoxelGridModel>(manager, otherShape)};
  }
  // Taken once the manager is gone, as no save is called explicitly.
  const auto saved = world_test::Snapshot(folder);
  EXPECT_TRUE(saved.contains("entity.index"));
  // Stores are named after their type's bit: 32 is Collision, here of the item in cell (1, 0).
  EXPECT_TRUE(saved.contains("1,0/32.dat"));

  {
    RegionManager manager(folder, 512, 64, 50);
    // Same order as before, since the two lists are compared position by position.
    const std::vector<EntityRecords> after{
        Capture<Position, Player, Movement, Interaction, Model, Collision, Inventory, Agent>(manager, player),
        Capture<Position, Collision, Model, Movement>(manager, item),
        Capture<Position, VoxelGridModel>(manager, shape),
        Capture<Position, VoxelGridModel>(manager, otherShape)};
    for (size_t k = 0; k < before.size(); ++k) {
      SCOPED_TRACE(before[k].id);
      EXPECT_EQ(before[k].bytes.size(), after[k].bytes.size());
      EXPECT_EQ(before[k].bytes, after[k].bytes);
    }
    // The stored voxel records found their entities: the first can move.
    ASSERT_TRUE(manager.SetComponentMask(shape, 17 | 2));
    manager.grid[6][6]->AddComponent(MovementOf(shape, {}), 17 | 2);
    EXPECT_EQ((manager.GetProxy<Position, VoxelGridModel>(shape)->Get<VoxelGridModel>().grid.sizeX), 2u);
    EXPECT_EQ((manager.GetProxy<Position, VoxelGridModel>(otherShape)->Get<VoxelGridModel>().grid.sizeX), 3u);
    EXPECT_EQ(manager.grid[6][6]->Caches<VoxelGridModel>().at(17)->records.size(), 1u);
    // Returning to mask 17 appends the record, so the order is now otherShape, shape. The next
    // block relies on this.
    ASSERT_TRUE(manager.SetComponentMask(shape, 17));  // back as it was, at the end of its mask

    Position next = PositionAt(1, 1);
    EXPECT_EQ(manager.CreateEntity(next), 8u) << "ids continue after a reopen";
    // Leaves the table with one more id handed out but no entity under it, and has touched only
    // region 0,0.
    ASSERT_TRUE(manager.SetComponentMask(8, 0));
  }
  // Saved again with every record in the same place: not one byte differs
  // apart from the order of the two voxel entities and the new entity.
  {
    RegionManager manager(folder, 512, 64, 50);
    EXPECT_EQ((manager.GetProxy<Position, VoxelGridModel>(shape)->index), 1);
    // Setting the mask an entity already has still moves its record to the end. That puts shape
    // back at index 0 and makes the voxel files comparable byte for byte.
    ASSERT_TRUE(manager.SetComponentMask(otherShape, 17));  // to the end again: original order
    EXPECT_EQ((manager.GetProxy<Position, VoxelGridModel>(shape)->index), 0);
    for (const auto& row : manager.grid)
      for (const auto& region : row) {
        // Reads in every mask of every region. Otherwise a region that no proxy touched could
        // compare equal merely because its files were left alone.
        AllRegionCaches all;
        region->CollectAllCaches(all, [](uint64_t) { return true; });
      }
  }
  auto resaved = world_test::Snapshot(folder);
  // Goes by the files of the first save, so files that exist only after the second one are not
  // looked at.
  for (const auto& [name, bytes] : saved) {
    SCOPED_TRACE(name);
    ASSERT_TRUE(resaved.contains(name));
    if (name == "entity.index") {
      // One id more handed out; the entity under it is gone.
      const auto before = DecodeEntityTable(bytes, name);
      const auto after = DecodeEntityTable(resaved[name], name);
      EXPECT_EQ(after.count, before.count + 1);
      ASSERT_EQ(after.named.size(), before.named.size()) << "the entries saved before";
      for (size_t k = 0; k < before.named.size(); ++k) {
        EXPECT_EQ(after.named[k].first, before.named[k].first);
        EXPECT_EQ(std::memcmp(&after.named[k].second, &before.named[k].second, sizeof(EntityIdTableEntry)), 0);
      }
    } else if (name.starts_with("0,0/")) {
      continue;  // the extra entity passed through region 0,0
    } else if (name.ends_with(".journal.spent")) {
      continue;  // what the last commit wrote, not what the world holds
    } else {
      EXPECT_EQ(resaved[name], bytes);
    }
  }
}

}  // namespace
