#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "tests/world/record_makers.h"
#include "world/ai_component.h"
#include "world/region.h"
#include "world/player_component.h"
#include "world/region_manager.h"
#include "world/region_saver.h"
#include "world/stored_record_check.h"
#include "world_test_support.h"

// Stored records that cannot be read, or whose types disagree, are reported
// and left alone: never read into views, never taken for an empty mask,
// never saved over. The rest of the region and of the world goes on.
namespace {

using namespace world;
using world_test::Snapshot;

constexpr uint64_t kPosition = 1, kMovement = 2, kAi = 2048;
constexpr uint64_t kWalker = kPosition | kMovement;

using world_test::PositionOf;

Movement MovementOf(uint32_t id) { return world_test::MovementOf(id, 1); }

std::string RawBytes(const std::vector<Position>& records) {
  return std::string(reinterpret_cast<const char*>(records.data()), records.size() * sizeof(Position));
}

std::string RawBytes(const std::vector<Movement>& records) {
  return std::string(reinterpret_cast<const char*>(records.data()), records.size() * sizeof(Movement));
}

class RegionDamageTest : public world_test::WorldTest {
 protected:
  RegionDamageTest() { table.SetStandardBits(); }

  std::filesystem::path Folder() const { return scratch.path / "0,0"; }

  std::shared_ptr<Region> Open() {
    return std::make_shared<Region>(Folder(), &table, RegionRectangle{0, 0, 64, 64}, 0, 0, 0);
  }

  // Bytes under a mask of one type's store, as a save would leave them.
  static void Put(Region& region, uint64_t bit, uint64_t mask, const std::string& bytes) {
    ASSERT_TRUE(region.Store(bit).Write(mask, bytes, 1.0f));
    ASSERT_TRUE(region.Store(bit).WriteIndex());
  }

  ComponentTypeTable table;
};

// The state an interrupted save of the old store-by-store commit left: three
// Position records beside two Movement records. A view over both types
// would read a third Movement record that does not exist.
TEST_F(RegionDamageTest, AMaskWhoseTypesDisagreeIsNotReadAndNotSavedOver) {
  {
    auto region = Open();
    Put(*region, kPosition, kWalker, RawBytes({PositionOf(1, 1), PositionOf(2, 2), PositionOf(3, 3)}));
    Put(*region, kMovement, kWalker, RawBytes({MovementOf(1), MovementOf(2)}));
    Put(*region, kPosition, kPosition, RawBytes({PositionOf(4, 4)}));
  }
  const auto before = Snapshot(Folder());
  {
    auto region = Open();
    RegionCaches<Movement, Position> view;
    region->CollectCaches<Movement>(view, [](uint64_t) { return true; });
    region->CollectCaches<Position>(view, [](uint64_t) { return true; });
    EXPECT_FALSE(view.Entries().contains(kWalker)) << "the damaged mask is not read";
    ASSERT_TRUE(view.Entries().contains(kPosition)) << "the rest of the region is";
    EXPECT_EQ(std::get<1>(view.Entries().at(kPosition))->records.at(0).id, 4u);

    region->AddComponent(PositionOf(9, 9), kWalker);
    region->AddComponent(MovementOf(9), kWalker);
    EXPECT_FALSE(region->Caches<Position>().contains(kWalker)) << "no fresh cache over the stored records";
    EXPECT_TRUE(SaveRegion(*region));
  }
  EXPECT_EQ(Snapshot(Folder()), before) << "nothing was written over the damaged mask";
}

std::string RawBytes(const std::vector<Player>& records) {
  return std::string(reinterpret_cast<const char*>(records.data()), records.size() * sizeof(Player));
}

Player PlayerOf(uint32_t id) {
  Player player;
  player.id = id;
  return player;
}

std::vector<std::string> FilesOf(const std::vector<Region::Rejection>& rejections) {
  std::vector<std::string> files;
  for (const Region::Rejection& rejection : rejections) files.push_back(rejection.file);
  return files;
}

// One store of a mask of three types holds a record fewer than the two
// others (its index taken from another region): the opening leaves the mask
// out and blames that store alone, not the sound one read after it.
TEST_F(RegionDamageTest, AStoreHoldingAnotherNumberOfRecordsIsBlamedAloneWhenTheOthersAgree) {
  constexpr uint64_t kPlayer = 4, kThree = kPosition | kMovement | kPlayer;
  {
    auto region = Open();
    Put(*region, kPosition, kThree, RawBytes({PositionOf(1, 1), PositionOf(2, 2)}));
    Put(*region, kMovement, kThree, RawBytes({MovementOf(1), MovementOf(2), MovementOf(3)}));
    Put(*region, kPlayer, kThree, RawBytes({PlayerOf(1), PlayerOf(2), PlayerOf(3)}));
  }
  auto region = Open();
  std::vector<uint32_t> ids;
  ASSERT_TRUE(region->TakeStoredEntities(kThree, RecordCheck{}, ids));
  region->SettleBlame();
  EXPECT_TRUE(ids.empty());
  EXPECT_EQ(FilesOf(region->RejectionsOf(kThree)), std::vector<std::string>{"1.dat"});
}

// A data file shorter than its index (or any read error) is not "nothing
// stored": a creation must not start the mask afresh, or the next save
// replaces the five stored entities by the one new one.
TEST_F(RegionDamageTest, AReadFailureDuringCreateEntityLeavesTheStoredEntitiesUntouched) {
  const std::filesystem::path data = scratch.path / "0,0" / "1.dat";
  {
    RegionManager manager(scratch.path, 128, 64, 10);
    for (int n = 1; n <= 5; ++n) {
      Position position = PositionOf(0, float(n));
      Movement movement = MovementOf(0);
      manager.CreateEntity(position, movement);
    }
  }
  const std::string stored = world_test::ReadBytes(data);
  const auto indexBefore = world_test::ReadBytes(scratch.path / "0,0" / "1.index");
  std::filesystem::resize_file(data, 10);
  {
    RegionManager manager(scratch.path, 128, 64, 10);
    Position position = PositionOf(0, 6);
    Movement movement = MovementOf(0);
    EXPECT_EQ(manager.CreateEntity(position, movement), 0u) << "refused: the stored records cannot be read";
  }
  EXPECT_EQ(world_test::ReadBytes(scratch.path / "0,0" / "1.index"), indexBefore);
  world_test::WriteBytes(data, stored);  // the read failure passes
  RegionManager manager(scratch.path, 128, 64, 10);
  for (uint32_t id = 1; id <= 5; ++id) {
    auto proxy = manager.GetProxy<Position, Movement>(id);
    ASSERT_TRUE(proxy) << id;
    EXPECT_EQ(proxy->Get<Position>().position.x, float(id));
  }
  EXPECT_EQ(manager.entityIds.Count(), 5u);
}

// Stands in for the AI code's network format: the network is the three
// bytes "net". The network object itself is never looked at.
class TestNetFormat : public NeuralNetFormat {
 public:
  std::shared_ptr<NeuralNet> Read(std::istream& in) const override {
    char bytes[3];
    if (!in.read(bytes, 3)) return nullptr;
    return StandIn();
  }
  void Write(const NeuralNet&, std::ostream& out) const override { out.write("net", 3); }

  static std::shared_ptr<NeuralNet> StandIn() {
    static int marker = 0;
    return std::shared_ptr<NeuralNet>(std::shared_ptr<void>(), reinterpret_cast<NeuralNet*>(&marker));
  }
};

class NetFormatInstalled {
 public:
  NetFormatInstalled() { SetNeuralNetFormat(std::make_shared<TestNetFormat>()); }
  ~NetFormatInstalled() { SetNeuralNetFormat(nullptr); }
};

AI AiOf(uint32_t id) {
  AI ai(TestNetFormat::StandIn());
  ai.id = id;
  return ai;
}

// An entity whose AI record cannot be stored (no network format) keeps the
// mask's stored content in every type, instead of a Position without its AI.
TEST_F(RegionDamageTest, AMaskSavesAllItsTypesOrNone) {
  const uint64_t agent = kPosition | kAi;
  {
    NetFormatInstalled format;
    auto region = Open();
    region->AddComponent(PositionOf(1, 1), agent);
    region->AddComponent(AiOf(1), agent);
    region->AddComponent(PositionOf(2, 2), kPosition);
    ASSERT_TRUE(SaveRegion(*region));
  }
  {
    auto region = Open();
    {
      NetFormatInstalled format;  // to load the stored agent
      RegionCaches<Position> found;
      region->CollectCaches<Position>(found, [](uint64_t) { return true; });
    }
    region->AddComponent(PositionOf(3, 3), agent);
    region->AddComponent(AiOf(3), agent);
    region->AddComponent(PositionOf(4, 4), kPosition);
    SaveRegion(*region);  // the agents' mask is refused, the rest is saved
  }
  NetFormatInstalled format;
  auto region = Open();
  RegionCaches<Position, AI> found;
  region->CollectCaches<Position>(found, [](uint64_t) { return true; });
  region->CollectCaches<AI>(found, [](uint64_t) { return true; });
  ASSERT_TRUE(found.Entries().contains(agent));
  const auto& [positions, ais] = found.Entries().at(agent);
  ASSERT_TRUE(positions && ais);
  EXPECT_EQ(positions->records.size(), 1u) << "the old content of the mask";
  EXPECT_EQ(ais->records.size(), 1u);
  ASSERT_TRUE(found.Entries().contains(kPosition));
  EXPECT_EQ(std::get<0>(found.Entries().at(kPosition))->records.size(), 2u) << "the other mask was saved";
}

// A region whose stores cannot be opened (an index that cannot be read) is
// reported and left as it is; the world's other regions load and save.
TEST_F(RegionDamageTest, ADamagedRegionLeavesTheRestOfTheWorldWorking) {
  {
    RegionManager manager(scratch.path, 128, 64, 10);
    Position position = PositionOf(0, 5);
    manager.CreateEntity(position);
  }
  const std::filesystem::path damaged = scratch.path / "0,0";
  std::filesystem::remove(damaged / "1.index");
  std::filesystem::create_directory(damaged / "1.index");
  const auto before = Snapshot(damaged);
  {
    RegionManager manager(scratch.path, 128, 64, 10);
    EXPECT_FALSE(manager.GetProxy<Position>(1));
    Position far = PositionOf(0, 100);
    const uint32_t id = manager.CreateEntity(far);
    EXPECT_EQ(id, 2u);
    Position near = PositionOf(0, 5);
    EXPECT_EQ(manager.CreateEntity(near), 0u) << "nothing is added to the damaged region";
  }
  EXPECT_EQ(Snapshot(damaged), before);
  RegionManager manager(scratch.path, 128, 64, 10);
  auto proxy = manager.GetProxy<Position>(2);
  ASSERT_TRUE(proxy);
  EXPECT_EQ(proxy->Get<Position>().position.x, 100);
}

// An index whose bytes are no store's (junk, written over) is kept aside
// with its data file, and its store starts afresh: what it listed is lost
// and said, and the region goes on holding and saving things.
TEST_F(RegionDamageTest, AnIndexOfJunkIsSetAsideAndItsStoreStartsAfresh) {
  {
    RegionManager manager(scratch.path, 128, 64, 10);
    Position position = PositionOf(0, 5);
    manager.CreateEntity(position);
  }
  const std::filesystem::path region = scratch.path / "0,0";
  const std::string data = world_test::ReadBytes(region / "1.dat");
  world_test::WriteBytes(region / "1.index", "short");
  {
    RegionManager manager(scratch.path, 128, 64, 10);
    EXPECT_EQ(DescribeLostEntities(manager.GetLostEntities()), "region 0,0 lost a thing (1.index is damaged)");
    EXPECT_FALSE(manager.GetProxy<Position>(1));
    Position near = PositionOf(0, 6);
    EXPECT_EQ(manager.CreateEntity(near), 2u) << "the region takes things again";
  }
  EXPECT_EQ(world_test::ReadBytes(region / "1.index.damaged"), "short");
  EXPECT_EQ(world_test::ReadBytes(region / "1.dat.damaged"), data);
  RegionManager manager(scratch.path, 128, 64, 10);
  EXPECT_TRUE(manager.GetLostEntities().empty()) << "the loss is said once";
  auto proxy = manager.GetProxy<Position>(2);
  ASSERT_TRUE(proxy);
  EXPECT_EQ(proxy->Get<Position>().position.x, 6);
}

// Files that interrupted saves leave behind are dropped at the next opening.
TEST_F(RegionDamageTest, LeftoversOfInterruptedSavesAreRemovedOnOpening) {
  std::filesystem::create_directories(Folder());
  const std::vector<std::filesystem::path> leftovers = {
      Folder() / "1.index.tmp.Ab12Cd", Folder() / "2.index.journal.new", Folder() / "region.journal.new",
      scratch.path / "entity.index.tmp.xY34zW", scratch.path / "global.index.journal.new"};
  for (const auto& path : leftovers) world_test::WriteBytes(path, "partial");
  world_test::WriteBytes(Folder() / "notes.txt", "kept");
  RegionManager manager(scratch.path, 64, 64, 10);
  for (const auto& path : leftovers) EXPECT_FALSE(std::filesystem::exists(path)) << path;
  EXPECT_TRUE(std::filesystem::exists(Folder() / "notes.txt"));
}

}  // namespace
