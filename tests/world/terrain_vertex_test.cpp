/*
 * Pins down the stored layout of a terrain vertex, the way material is added to and dug from its
 * layers, and the matrices built from a Position. A vertex is a column of four layers from snow at
 * the top to endless stone at the bottom, and its height follows what is added or removed. Removal
 * from damaged columns runs in child processes with limited memory and time, so a loop without end
 * shows up as a failed test. The matrix cases send points through the world matrix and back
 * through its inverse.
 */
#include "world/terrain_vertex.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <array>
#include <cmath>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <limits>
#include <utility>
#include <vector>

#include "world/position.h"

namespace {

using world::MaterialLayer;
using world::TerrainVertex;

// The record is a file format: the height-map files hold it byte for byte.
TEST(TerrainVertex, LayoutIsTheStoredRecord) {
  EXPECT_EQ(sizeof(TerrainVertex), 64u);
  EXPECT_EQ(offsetof(TerrainVertex, layers), 0u);
  EXPECT_EQ(offsetof(MaterialLayer, amount), 4u);
  EXPECT_EQ(offsetof(TerrainVertex, height), 32u);
  EXPECT_EQ(offsetof(TerrainVertex, waterDepth), 36u);
  EXPECT_EQ(offsetof(TerrainVertex, normal), 40u);
  // The last field is three floats, so the record ends at 52 + 12 = 64 with no padding behind it.
  EXPECT_EQ(offsetof(TerrainVertex, waterNormal), 52u);

  TerrainVertex vertex;
  vertex.height = 3.5f;
  vertex.layers[1].amount = 0.25f;
  unsigned char bytes[64];
  // Layer 1 starts at byte 8, with its kind there and its amount at 8 + 4 = 12. Reading raw bytes
  // also catches a change that the offsets alone would not show.
  std::memcpy(bytes, &vertex, sizeof bytes);
  float height = 0, grass = 0;
  std::memcpy(&height, bytes + 32, 4);
  std::memcpy(&grass, bytes + 12, 4);
  EXPECT_EQ(height, 3.5f);
  EXPECT_EQ(grass, 0.25f);
  EXPECT_EQ(bytes[8], world::kGrass);
}

TEST(TerrainVertex, DefaultIsBareStoneAndDirtGoesOnTop) {
  TerrainVertex vertex;
  // A layer's index is also its kind: 0 snow, 1 grass, 2 dirt, 3 stone. The top layer is the first
  // one from index 0 that holds something, here the stone.
  for (int i = 0; i < 4; ++i) EXPECT_EQ(vertex.layers[i].kind, i);
  EXPECT_EQ(vertex.TopLayer().kind, world::kStone);
  EXPECT_TRUE(std::isinf(vertex.layers[3].amount));

  vertex.AddMaterial(MaterialLayer(world::kDirt, 1));
  EXPECT_EQ(vertex.TopLayer().kind, world::kDirt);
  EXPECT_EQ(vertex.height, 1.0f);

  // Grass goes into its own layer above the dirt, whatever the order of adding, and the height
  // rises by the amount: 1 + 0.5 = 1.5.
  vertex.AddMaterial(MaterialLayer(world::kGrass, 0.5f));
  EXPECT_EQ(vertex.layers[1].amount, 0.5f);
  EXPECT_EQ(vertex.layers[2].amount, 1.0f);
  EXPECT_EQ(vertex.height, 1.5f);
}

TEST(TerrainVertex, RemovingDigsFromTheTopIntoTheStone) {
  TerrainVertex vertex;
  vertex.height = 4;
  vertex.layers[0].amount = 0.2f;
  vertex.layers[2].amount = 1.0f;
  // Digging 1.5 takes 0.2 of snow, skips the empty grass, takes 1 of dirt and the remaining 0.3
  // from the stone. The pieces come back from top to bottom.
  const std::vector<MaterialLayer> removed = vertex.RemoveMaterial(1.5f);
  ASSERT_EQ(removed.size(), 3u);
  EXPECT_EQ(removed[0].kind, world::kSnow);
  EXPECT_FLOAT_EQ(removed[0].amount, 0.2f);
  EXPECT_EQ(removed[1].kind, world::kDirt);
  EXPECT_FLOAT_EQ(removed[1].amount, 1.0f);
  EXPECT_EQ(removed[2].kind, world::kStone);
  EXPECT_NEAR(removed[2].amount, 0.3f, 1e-6f);
  EXPECT_FLOAT_EQ(vertex.height, 2.5f);
  EXPECT_EQ(vertex.layers[0].amount, 0);
  EXPECT_EQ(vertex.layers[2].amount, 0);
  // Infinity less 0.3 is still infinity, so the stone cannot be used up by digging.
  EXPECT_TRUE(std::isinf(vertex.layers[3].amount));
}

TEST(TerrainVertex, ANegativeRemovalOnlyRaisesTheHeight) {
  TerrainVertex vertex;
  vertex.layers[2].amount = 1;
  // Taking away -0.5 raises the height from 0 to 0.5, but no layer changes and no piece is
  // returned.
  EXPECT_TRUE(vertex.RemoveMaterial(-0.5f).empty());
  EXPECT_EQ(vertex.height, 0.5f);
  EXPECT_EQ(vertex.layers[2].amount, 1);
  // An endless amount must not turn the stone into NaN.
  vertex.RemoveMaterial(std::numeric_limits<float>::infinity());
  // Infinity minus infinity is NaN, which would make every later comparison with the stone's
  // amount false.
  EXPECT_TRUE(std::isinf(vertex.layers[3].amount));
}

// In a child process: bounds the address space and the time, runs `body`
// and exits with 0 when it returns.
template <typename Body>
[[noreturn]] void RunBoundedChild(Body body) {
  // The first number in statm is the size of the process's address space in pages. If it cannot be
  // read, pages stays 0 and the limit is 256 MiB.
  std::ifstream statm("/proc/self/statm");
  rlim_t pages = 0;
  statm >> pages;
  // The limit applies to the whole address space, so the 256 MiB are added to what is already
  // mapped. With 5000 pages of 4096 bytes that makes 20480000 + 268435456 bytes. A fixed limit
  // could be below the current size and make even a correct removal fail to allocate.
  const rlim_t limit = pages * static_cast<rlim_t>(::sysconf(_SC_PAGESIZE)) + (rlim_t{256} << 20);
  const rlimit bounded{limit, limit};
  ::setrlimit(RLIMIT_AS, &bounded);
  ::alarm(10);
  body();
  // Leaves at once, without running destructors of static objects or exit handlers in the child.
  std::_Exit(0);
}

// A removal that never ends fails the test instead of eating the machine's
// memory.
template <typename Body>
void RunBoundedRemoval(const char* what, Body body) {
  // Any other exit code, or a signal such as the one from the alarm, fails the test. The empty
  // pattern accepts whatever the child prints.
  EXPECT_EXIT(RunBoundedChild(body), ::testing::ExitedWithCode(0), "") << what;
}

// The removal takes what the column holds, layer by layer, and ends there,
// whatever a damaged map put into the layers (a finite, empty or negative
// stone layer, NaN).
TEST(TerrainVertex, RemovalEndsAfterTheMaterialPresentWhateverTheLayers) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  // The amounts are in layer order: snow, grass, dirt, stone. "thin stone", for example, holds
  // only 1 + 0.5 = 1.5, less than the 3 asked for below.
  const std::vector<std::pair<const char*, std::array<float, 4>>> columns = {
      {"empty stone", {0.2f, 0, 1, 0}},   {"negative stone", {0, 0, 1, -1}},  {"NaN stone", {0.2f, 0, 1, nan}},
      {"thin stone", {0, 0, 1, 0.5f}},    {"NaN dirt", {0, nan, nan, 0}},      {"endless grass", {0, inf, 0, 0}},
      {"all empty", {0, 0, 0, 0}},
  };
  ::testing::FLAGS_gtest_death_test_style = "threadsafe";
  for (const auto& [what, amounts] : columns) {
    // The init-capture copies the amounts, since C++17 does not let a lambda capture a structured
    // binding by name.
    RunBoundedRemoval(what, [amounts = amounts] {
      TerrainVertex vertex;
      for (int i = 0; i < 4; ++i) vertex.layers[i].amount = amounts[i];
      const std::vector<MaterialLayer> removed = vertex.RemoveMaterial(3);
      float taken = 0;
      for (const MaterialLayer& piece : removed) {
        // Written as a negation so that NaN is caught too, as NaN > 0 is false. The exit codes 2
        // and 3 tell a bad piece from a bad total.
        if (!(piece.amount > 0) || piece.amount > 3) std::_Exit(2);
        taken += piece.amount;
      }
      // At most one piece for each of the four layers; the small margin on 3 allows for rounding
      // in the sum.
      if (removed.size() > 4 || taken > 3.0001f) std::_Exit(3);
    });
  }
}

platform::math::float3 Apply(platform::math::float3 p, const platform::math::float4x4& m) {
  return platform::math::TransformPoint(p, m);
}

TEST(PositionMatrix, ScaleRotationThenTranslation) {
  struct Case {
    const char* what;
    world::Position position;
    platform::math::float3 point, expected;
  };
  // A quaternion holds the sine and cosine of half the angle; for a quarter turn both are the
  // square root of 0.5.
  const float half = std::sqrt(0.5f);
  // Each position is given as translation, rotation and scale. In the second case x becomes 1 * 2
  // + 10 = 12; moving before scaling would give 22. In the last, the quaternion is not normalised,
  // so +y becomes (0, 1 - 2, 2) and the point's length changes.
  const Case cases[] = {
      {"identity moves only", {{1, 2, 3}, {0, 0, 0, 1}, {1, 1, 1}}, {1, 1, 1}, {2, 3, 4}},
      {"x doubled before the move", {{10, 0, 0}, {0, 0, 0, 1}, {2, 1, 1}}, {1, 5, 0}, {12, 5, 0}},
      // A quarter turn about y turns +x to -z (row vectors, left-handed).
      {"quarter turn about y", {{0, 0, 5}, {0, half, 0, half}, {1, 1, 1}}, {1, 0, 0}, {0, 0, 4}},
      // Used as stored: (1, 0, 0, 1) is not the unit quarter turn about x,
      // which would take +y to +z.
      {"unnormalised quaternion", {{0, 0, 0}, {1, 0, 0, 1}, {1, 1, 1}}, {0, 1, 0}, {0, -1, 2}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const platform::math::float3 out = Apply(c.point, c.position.GetWorldMatrix());
    EXPECT_NEAR(out.x, c.expected.x, 1e-5f);
    EXPECT_NEAR(out.y, c.expected.y, 1e-5f);
    EXPECT_NEAR(out.z, c.expected.z, 1e-5f);
    // The unnormalised case makes the matrix more than a rotation, so a transpose would not bring
    // the point back; a true inverse is needed. The tolerance is wider because two transforms have
    // rounded.
    const platform::math::float3 back = Apply(out, c.position.GetInverseWorldMatrix());
    EXPECT_NEAR(back.x, c.point.x, 1e-4f);
    EXPECT_NEAR(back.y, c.point.y, 1e-4f);
    EXPECT_NEAR(back.z, c.point.z, 1e-4f);
  }
  const world::Position at({1, 2, 3}, {0, 0, 0, 1}, {1, 1, 1});
  const platform::math::float4x4 m = at.GetWorldMatrix();
  // With row vectors the translation is in the last row, not the last column.
  EXPECT_EQ(m.Row(3), (platform::math::float4{1, 2, 3, 1}));
  EXPECT_EQ(m.Row(0), (platform::math::float4{1, 0, 0, 0}));
  EXPECT_EQ(at.GetXZ(), (platform::math::float2{1, 3}));
}

}  // namespace
