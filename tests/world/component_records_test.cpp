/*
 * Pins the byte image of the component records and the mask bits that ComponentTypeTable gives to
 * their types. The record tests copy a record's raw memory into a string and compare it with bytes
 * put together by hand, first for whole default records, then for single fields at fixed offsets.
 * The table tests look at the bits before and after the standard ones are set, and at the default
 * instances the table hands out. A changed record size, field order or default value shows up here
 * as a byte difference.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

#include "tests/world/store_test_support.h"
#include "world/component_type_table.h"
#include "world/component_types.h"

namespace {

using store_test::F32;
using store_test::U32;

// Takes all sizeof(T) bytes, padding included, so comparing two whole strings also compares the
// record's size. It makes sense only for records that hold their data directly: a pointer member
// would contribute an address, not the content behind it.
template <class T>
std::string BytesOf(const T& record) {
  return std::string(reinterpret_cast<const char*>(&record), sizeof(T));
}

// The count constructor keeps null characters as content, so the string really is n bytes long.
std::string Zeros(size_t n) { return std::string(n, '\0'); }

// Puts `piece` into a copy of `bytes` at `offset`.
std::string With(std::string bytes, size_t offset, const std::string& piece) {
  // Replaces exactly as many bytes as it inserts, so the length stays the same while the piece
  // fits. A piece running past the end would lengthen the string, and an offset beyond the end
  // throws std::out_of_range.
  return bytes.replace(offset, piece.size(), piece);
}

// The expected string fixes the size as well as the values. Position, for example, must be 44
// bytes with 1.0f at 28, the w of its rotation, and at 32, 36 and 40, its three scale values.
TEST(ComponentRecords, NewRecordsStoreTheirDefaultBytes) {
  std::string one = F32(1.0f);
  struct Case {
    const char* name;
    std::string stored;
    std::string expected;
  };
  // In the last row 1048575 is 2^20 - 1, twenty set bits. It must land at offset 12 and leave the
  // defaults at 72, 76 and 96 as they are.
  const Case cases[] = {
      {"Position", BytesOf(world::Position()), With(With(With(With(Zeros(44), 28, one), 32, one), 36, one), 40, one)},
      {"Movement", BytesOf(world::Movement()), Zeros(32)},
      {"Player", BytesOf(world::Player()), Zeros(20)},
      {"Interaction", BytesOf(world::Interaction()), Zeros(36)},
      {"Model", BytesOf(world::Model()), Zeros(12)},
      {"Plant", BytesOf(world::Plant()), Zeros(160)},
      {"Terrain", BytesOf(world::Terrain()), Zeros(4)},
      // energy, maxEnergy and the w of rotationOffset are 1, all else 0.
      {"Agent", BytesOf(world::Agent()), With(With(With(Zeros(112), 72, one), 76, one), 96, one)},
      {"Agent(mask)", BytesOf(world::Agent(1048575)),
       With(With(With(With(Zeros(112), 12, U32(1048575)), 72, one), 76, one), 96, one)},
  };
  // EXPECT instead of ASSERT lets the loop go on, so one run names every record that differs.
  for (const Case& c : cases) EXPECT_EQ(c.stored, c.expected) << c.name;
}

// Each field lands at the offset of the saved-world format.
TEST(ComponentRecords, FieldsLieAtTheirStoredOffsets) {
  struct Case {
    const char* field;
    // A function, so that each row builds its own record and changes just the fields it is about.
    std::function<std::string()> stored;
    size_t offset;
    std::string bytes;
  };
  // A row may cover several neighbouring fields: the one for Interaction's mode, tool and target
  // compares bytes 4 to 15 in one go. A vector can be checked by one member, as with
  // viewDirection, whose z at 56 puts its start at 48. Agent's age takes eight bytes, and its
  // literal needs the explicit length because it begins with null characters.
  const Case cases[] = {
      {"Position id", [] { world::Position p; p.id = 0x01020304; return BytesOf(p); }, 0, U32(0x01020304)},
      {"Position x", [] { return BytesOf(world::Position({5, 6, 7}, {0, 0, 0, 1}, {1, 1, 1})); }, 4, F32(5)},
      {"Position z", [] { return BytesOf(world::Position({5, 6, 7}, {0, 0, 0, 1}, {1, 1, 1})); }, 12, F32(7)},
      {"Position rotation x", [] { return BytesOf(world::Position({}, {0.5f, 0, 0, 1}, {1, 1, 1})); }, 16, F32(0.5f)},
      {"Position scale z", [] { return BytesOf(world::Position({}, {0, 0, 0, 1}, {1, 1, 9})); }, 40, F32(9)},
      {"Movement velocity y", [] { return BytesOf(world::Movement({1, 2, 3}, {4, 5, 6})); }, 8, F32(2)},
      {"Movement spin", [] { return BytesOf(world::Movement({1, 2, 3}, {4, 5, 6})); }, 16,
       F32(4) + F32(5) + F32(6) + F32(0)},
      {"Player cameraMode", [] { world::Player p; p.cameraMode = 1; return BytesOf(p); }, 8, U32(1)},
      {"Player indicatorEntity", [] { world::Player p; p.indicatorEntity = 77; return BytesOf(p); }, 12, U32(77)},
      {"Interaction mode, tool, target", [] { world::Interaction i; i.mode = 2; i.tool = 5; i.target = 7; return BytesOf(i); },
       4, U32(2) + U32(5) + U32(7)},
      {"Interaction point, elapsed, progress",
       [] { world::Interaction i; i.point = {1, 2, 3}; i.elapsed = 0.5f; i.progress = 0.25f; return BytesOf(i); }, 16,
       F32(1) + F32(2) + F32(3) + F32(0.5f) + F32(0.25f)},
      {"Model", [] { return BytesOf(world::Model(42, 1)); }, 4, U32(42) + U32(1)},
      {"Plant seedBiases", [] { world::Plant p; p.seedBiases[0] = 2; return BytesOf(p); }, 32, F32(2)},
      {"Plant carriedSeedKind", [] { world::Plant p; p.carriedSeedKind = 3; return BytesOf(p); }, 56, U32(3)},
      {"Plant rootKind", [] { world::Plant p; p.rootKind[0] = 1; return BytesOf(p); }, 108, U32(1)},
      {"Plant plantKind[1]", [] { world::Plant p; p.plantKind[1] = 2; return BytesOf(p); }, 128, U32(2)},
      {"Plant energy", [] { world::Plant p; p.energy = 4; return BytesOf(p); }, 132, F32(4)},
      {"Plant seedOrigin, age", [] { world::Plant p; p.seedOrigin = 2; p.age = 8; return BytesOf(p); }, 152,
       U32(2) + F32(8)},
      {"Agent turnInput", [] { world::Agent a; a.turnInput = 0.25f; return BytesOf(a); }, 16, F32(0.25f)},
      {"Agent movementMode", [] { world::Agent a; a.movementMode = 1; return BytesOf(a); }, 32, U32(1)},
      {"Agent eyeOffset", [] { world::Agent a; a.eyeOffset = {1, 2, 3}; return BytesOf(a); }, 36,
       F32(1) + F32(2) + F32(3)},
      {"Agent viewDirection", [] { world::Agent a; a.viewDirection = {0, 0, 1}; return BytesOf(a); }, 56, F32(1)},
      {"Agent reach", [] { world::Agent a; a.reach = 3; return BytesOf(a); }, 60, F32(3)},
      {"Agent jumpFlag", [] { world::Agent a; a.jumpFlag = 1; return BytesOf(a); }, 68, F32(1)},
      {"Agent heldItem", [] { world::Agent a; a.heldItem = 12; return BytesOf(a); }, 80, U32(12)},
      {"Agent rotationOffset x", [] { world::Agent a; a.rotationOffset.x = 2; return BytesOf(a); }, 84, F32(2)},
      {"Agent age", [] { world::Agent a; a.age = 1.5; return BytesOf(a); }, 104, std::string("\0\0\0\0\0\0\xF8\x3F", 8)},
      {"Terrain id", [] { world::Terrain t; t.id = 9; return BytesOf(t); }, 0, U32(9)},
  };
  for (const Case& c : cases) {
    std::string stored = c.stored();
    // substr would throw for an offset past the end and return a shorter string for a range that
    // runs over it, so a record that is too small stops the test here with the field's name.
    ASSERT_LE(c.offset + c.bytes.size(), stored.size()) << c.field;
    EXPECT_EQ(stored.substr(c.offset, c.bytes.size()), c.bytes) << c.field;
  }
}

// A fresh table answers 0 for Position and for AllBits. SetStandardBits then gives type number i
// the bit 1 << i, so Position gets 1, Model 64 and Agent 512.
TEST(ComponentTypeTable, BitsStartAtZeroAndFollowTheTypeOrder) {
  ComponentTypeTable table;
  EXPECT_EQ(table.Bit<world::Position>(), 0u);
  EXPECT_EQ(table.AllBits(), 0u);

  table.SetStandardBits();
  // The order of this list is the expected bit order. The view tests write the bits of Position,
  // Movement and Model as plain numbers and rely on the same order.
  const uint64_t bits[] = {
      table.Bit<world::Position>(), table.Bit<world::Movement>(),       table.Bit<world::Player>(),
      table.Bit<world::Interaction>(), table.Bit<world::VoxelGridModel>(), table.Bit<world::Collision>(),
      table.Bit<world::Model>(),    table.Bit<world::Plant>(),          table.Bit<world::Inventory>(),
      table.Bit<world::Agent>(),    table.Bit<world::Terrain>(),        table.Bit<world::AI>()};
  for (size_t i = 0; i < std::size(bits); ++i) EXPECT_EQ(bits[i], uint64_t{1} << i) << "type " << i;
  // Twelve types take bits 0 to 11, and 2^12 - 1 is 4095.
  EXPECT_EQ(table.AllBits(), 4095u);
  // Position is 1, Model 64 and Collision 32, which add up to 97.
  EXPECT_EQ(table.Bit<world::Position>() | table.Bit<world::Model>() | table.Bit<world::Collision>(), 97u);

  // Agent is tenth in the order, so its bit was 1 << 9 = 512. Clearing it must also take it out of
  // AllBits, which leaves 3583.
  table.SetBit<world::Agent>(0);
  EXPECT_EQ(table.AllBits(), 4095u - 512u);
}

TEST(ComponentTypeTable, KeepsDefaultInstances) {
  ComponentTypeTable table;
  const world::Position& position = table.Default<world::Position>();
  // The extra parentheses keep the commas inside the braces from splitting the macro's arguments.
  EXPECT_EQ(position.position, (platform::math::float3{0, 0, 0}));
  EXPECT_EQ(position.rotation, (platform::math::float4{0, 0, 0, 1}));
  EXPECT_EQ(position.scale, (platform::math::float3{1, 1, 1}));
  EXPECT_EQ(table.Default<world::Agent>().energy, 1.0f);
  EXPECT_EQ(table.Default<world::Collision>().solid, 1);
  EXPECT_FALSE(table.Default<world::AI>().net);
}

}  // namespace
