/*
 * Checks how component records become stored bytes and come back, without a world. Movement,
 * Terrain and Position go raw, one record after another with no count; Collision goes serialised,
 * a 64-bit count and then what each record's Write gives. Decoding is fed damaged input as well as
 * whole, and the last test takes both a raw and a counted cache through a ComponentStore on disk.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/world/store_test_support.h"
#include "world/stored_form.h"

namespace {

using store_test::U32;
using store_test::U64;

world::Collision MakeCollision(uint32_t id) {
  world::Collision collision(int32_t(id) * 10, 0, 1.0f, true);
  collision.id = id;
  return collision;
}

// Expected bytes come from the record's own Write, so the tests pin the count and the order of
// records, not the fields inside a Collision.
std::string CollisionBytes(uint32_t id) {
  std::ostringstream out;
  MakeCollision(id).Write(out);
  return out.str();
}

TEST(StoredForm, RawRecordsAreWholeRecordsOfTheBytes) {
  struct Case {
    size_t bytes;
    size_t records;
  };
  // Movement records are 32 bytes; trailing bytes and short data make none.
  const Case cases[] = {{96, 3}, {100, 3}, {31, 0}, {0, 0}};
  for (const Case& c : cases) {
    std::string bytes(c.bytes, '\0');
    // Numbers the records from 1 in their first four bytes, where the id lies. With 100 bytes the
    // loop also writes a 4 at offset 96, into the trailing bytes, which must not come back as a
    // fourth record.
    for (size_t i = 0; i + 4 <= c.bytes; i += 32) bytes.replace(i, 4, U32(uint32_t(i / 32 + 1)));
    std::vector<world::Movement> records = world::DecodeStoredForm<world::Movement>(bytes);
    ASSERT_EQ(records.size(), c.records) << c.bytes << " bytes";
    for (size_t i = 0; i < records.size(); ++i) EXPECT_EQ(records[i].id, i + 1);
  }
}

TEST(StoredForm, RawEncodingIsTheRecordsAsLaidOut) {
  std::vector<world::Terrain> terrain(2);
  terrain[0].id = 7;
  terrain[1].id = 8;
  EXPECT_EQ(world::EncodeStoredForm(terrain), U32(7) + U32(8));
}

TEST(StoredForm, SerialisedRecordsStopAtTheFirstIncompleteOne) {
  std::string three = CollisionBytes(1) + CollisionBytes(2) + CollisionBytes(3);
  struct Case {
    const char* name;
    std::string bytes;
    size_t records;
  };
  // The count is only an upper limit: decoding ends at the count or at the first record that
  // cannot be read whole, whichever comes first. The last case has a huge count and no records, so
  // memory set aside by the count alone would fail.
  const Case cases[] = {
      {"count matches", U64(3) + three, 3},
      {"count 5, three records", U64(5) + three, 3},
      {"count 2 of three", U64(2) + three, 2},
      {"last record cut short", U64(3) + three.substr(0, three.size() - 1), 2},
      {"fewer than 8 bytes", U64(3).substr(0, 7), 0},
      {"count alone", U64(1000000000000), 0},
  };
  for (const Case& c : cases) {
    std::vector<world::Collision> records = world::DecodeStoredForm<world::Collision>(c.bytes);
    ASSERT_EQ(records.size(), c.records) << c.name;
    for (size_t i = 0; i < records.size(); ++i) EXPECT_EQ(records[i].id, i + 1) << c.name;
  }
}

TEST(StoredForm, SerialisedEncodingIsCountThenEachWrite) {
  std::vector<world::Collision> records = {MakeCollision(1), MakeCollision(2)};
  EXPECT_EQ(world::EncodeStoredForm(records), U64(2) + CollisionBytes(1) + CollisionBytes(2));
}

TEST(StoredForm, RoundTripsThroughAStoreAndErasesEmptyCaches) {
  store_test::ScratchFolder folder;
  ComponentStore store(folder.path / "1.index", folder.path / "1.dat");
  std::vector<world::Position> positions = {world::Position({1, 2, 3}, {0, 0, 0, 1}, {1, 1, 1}),
                                            world::Position({4, 5, 6}, {0, 0, 0, 1}, {2, 2, 2})};
  positions[1].id = 2;
  std::vector<world::Inventory> inventories(1);
  inventories[0].entries = {{3, 4, 5}};

  ASSERT_TRUE(world::WriteStoredForm(store, 97, positions));
  ASSERT_TRUE(world::WriteStoredForm(store, 256, inventories));
  // Two raw records of 44 bytes: id 4, position 12, rotation 16, scale 12.
  EXPECT_EQ(store.GetDataSize(97), 88u);

  std::vector<world::Position> positionsBack = world::ReadStoredForm<world::Position>(store, 97);
  ASSERT_EQ(positionsBack.size(), 2u);
  EXPECT_EQ(positionsBack[1].id, 2u);
  EXPECT_EQ(positionsBack[1].scale, (platform::math::float3{2, 2, 2}));
  std::vector<world::Inventory> inventoriesBack = world::ReadStoredForm<world::Inventory>(store, 256);
  ASSERT_EQ(inventoriesBack.size(), 1u);
  EXPECT_EQ(inventoriesBack[0].entries[0].Quantity, 5u);

  // Writing no records removes the mask's entry instead of storing an empty one, so only 256 stays
  // listed.
  ASSERT_TRUE(world::WriteStoredForm(store, 97, std::vector<world::Position>{}));
  EXPECT_EQ(store.GetStoredMasks(), (std::vector<uint64_t>{256}));
}

}  // namespace
