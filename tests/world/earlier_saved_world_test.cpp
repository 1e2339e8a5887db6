#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <unordered_set>
#include <vector>

#include "tests/world/held_positions.h"
#include "world/region_manager.h"
#include "world_test_support.h"

// A world saved by the build before the entity table kept only what lives
// (data/earlier_entity_table: an entry for every id ever handed out, made
// by that build) opens whole: every entity with its mask, in its region,
// and no removed one back. Saved again in the current form it opens whole
// once more, and ids go on from where they were.
namespace {

using namespace world;

struct Expected {
  uint64_t mask = 0;
  uint32_t i = 0;
  uint32_t j = 0;
};

constexpr uint32_t kRegionsPerSide = 4;

class EarlierSavedWorldTest : public world_test::WorldTest {
 protected:
  std::filesystem::path Data() const { return std::filesystem::path(TEST_SOURCE_DIR) / "data" / "earlier_entity_table"; }
  std::filesystem::path Folder() const { return scratch.path / "Component"; }

  // expected.txt: a comment line ending in the count, then "id mask i j"
  // per live entity.
  void ReadExpected() {
    std::ifstream in(Data() / "expected.txt");
    std::string comment;
    std::getline(in, comment);
    count = static_cast<uint32_t>(std::stoul(comment.substr(comment.rfind(' ') + 1)));
    uint32_t id = 0;
    Expected entity;
    while (in >> id >> entity.mask >> entity.i >> entity.j) live[id] = entity;
  }

  // What the opened world holds and what its table says, against expected.txt.
  void ExpectWhole(RegionManager& manager, const std::string& when) {
    EXPECT_TRUE(manager.GetLostEntities().empty()) << when << ": " << DescribeLostEntities(manager.GetLostEntities());
    EXPECT_EQ(manager.entityIds.Count(), count) << when;
    std::map<uint32_t, std::vector<uint32_t>> held;
    world_test::ForEachHeldPosition(manager, [&](const Region& region, uint64_t, const Position& p) {
      held[p.id].push_back(region.id);
    });
    for (uint32_t id = 1; id <= count + 1; ++id) {
      SCOPED_TRACE(when + ", entity " + std::to_string(id));
      EntityIdTableEntry* entry = nullptr;
      const auto expected = live.find(id);
      if (expected == live.end()) {
        EXPECT_FALSE(manager.entityIds.Find(id, entry));
        EXPECT_FALSE(held.contains(id));
        continue;
      }
      ASSERT_TRUE(manager.entityIds.Find(id, entry));
      EXPECT_EQ(entry->mask, expected->second.mask);
      EXPECT_EQ(entry->regionX, expected->second.i);
      EXPECT_EQ(entry->regionZ, expected->second.j);
      const uint32_t region = expected->second.i * kRegionsPerSide + expected->second.j;
      EXPECT_EQ(held[id], std::vector<uint32_t>{region});
      EXPECT_EQ(manager.GetEntityRegionIds(id), std::unordered_set<uint32_t>{region});
    }
  }

  uint32_t count = 0;
  std::map<uint32_t, Expected> live;
};

TEST_F(EarlierSavedWorldTest, OpensWholeAndOnceSavedAgainStillDoes) {
  ReadExpected();
  ASSERT_GT(live.size(), 10u);
  ASSERT_LT(live.size(), count) << "the world keeps removed entities' ids";
  std::filesystem::copy(Data() / "Component", Folder(), std::filesystem::copy_options::recursive);
  const auto table = Folder() / "entity.index";
  ASSERT_EQ(std::filesystem::file_size(table), 4 + 16 * count) << "not the earlier form";
  {
    RegionManager manager(Folder(), 256, 64, 0.0f);
    ExpectWhole(manager, "opened as saved");
    ASSERT_TRUE(manager.Close());
  }
  EXPECT_LT(std::filesystem::file_size(table), 4 + 16 * count) << "saved again in the earlier form";
  RegionManager manager(Folder(), 256, 64, 0.0f);
  ExpectWhole(manager, "saved again");
  Position at({10, 0, 10}, {0, 0, 0, 1}, {1, 1, 1});
  EXPECT_EQ(manager.CreateEntity(at), count + 1);
}

}  // namespace
