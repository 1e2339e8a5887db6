/*
 * Pins the byte layout of a collision model's volume list and checks that reading undoes writing.
 * Expected records are put together by hand from small byte helpers and compared with what
 * CollisionModel::Write leaves in a string stream; ReadBack goes the other way through
 * CollisionModel::Read. A list is a 64-bit count followed by one record per volume, opened by a
 * zero-ended type tag that decides which shape is built. The last test feeds damaged streams and
 * expects FormatError with the model's earlier volumes still in place.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <sstream>
#include <string>

#include "geometry/box.h"
#include "geometry/convex_hull.h"
#include "geometry/cylinder.h"
#include "geometry/binary_io.h"
#include "geometry/sphere.h"
#include "geometry/collision_model.h"

namespace {

using geometry::Box;
using geometry::ConvexHull;
using geometry::Cylinder;
using geometry::Sphere;
using VolumeList = std::vector<std::shared_ptr<geometry::CollisionVolume>>;
using geometry::FormatError;
using platform::math::quaternion;

// Copies the value as it lies in memory, so the expected strings follow the byte order of the
// machine that runs the tests.
std::string U64(std::uint64_t v) { return std::string(reinterpret_cast<const char*>(&v), 8); }
std::string F32(float v) { return std::string(reinterpret_cast<const char*>(&v), 4); }
// The + 1 takes in the terminating NUL, so "Mat/a" gives six bytes. That byte is what ends a tag
// or a path inside a record.
std::string ZeroEndedText(const char* text) { return std::string(text, std::strlen(text) + 1); }

std::string Written(const VolumeList& volumes) {
  geometry::CollisionModel model;
  model.volumes = volumes;
  std::ostringstream out;
  model.Write(out);
  return std::move(out).str();
}

VolumeList ReadBack(const std::string& bytes) {
  std::istringstream in(bytes);
  geometry::CollisionModel model;
  model.Read(in);
  // Copies the shared pointers, so the volumes outlive the local model. A FormatError thrown by
  // Read passes straight on to the test.
  return model.volumes;
}

TEST(CollisionVolumeRecord, EmptyListIsEightZeroBytes) {
  EXPECT_EQ(Written({}), std::string(8, '\0'));
  EXPECT_TRUE(ReadBack(std::string(8, '\0')).empty());
}

TEST(CollisionVolumeRecord, SphereRecordLayout) {
  const std::string bytes = Written({std::make_shared<Sphere>(platform::math::float3{1, 2, 3}, 0.5f, "Mat/a")});
  // The radius comes before the centre and the material path closes the record: 8 + 23 + 16 + 6 =
  // 53 bytes.
  EXPECT_EQ(bytes, U64(1) + ZeroEndedText("class geometry::Sphere") + F32(0.5f) + F32(1) + F32(2) + F32(3) + ZeroEndedText("Mat/a"));
}

TEST(CollisionVolumeRecord, EveryShapeComesBack) {
  Box box({1, 2, 3}, quaternion{0, 0.6f, 0, 0.8f}, {4, 5, 6});
  box.materialPath = "Materials/wood";
  const VolumeList volumes{
      std::make_shared<Box>(box),
      std::make_shared<Sphere>(platform::math::float3{1, 2, 3}, 0.5f, "Mat/a"),
      std::make_shared<Cylinder>(2.0f, platform::math::float3{0, 3, 0}, platform::math::float3{7, 8, 9}, ""),
      std::make_shared<ConvexHull>("Mat/b", std::vector<platform::math::float3>{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}),
  };
  const std::string bytes = Written(volumes);
  const VolumeList back = ReadBack(bytes);
  ASSERT_EQ(back.size(), 4u);

  // The list holds base pointers, so the cast shows that the tag led to the right type. It gives
  // null for another shape, and the ASSERT ends the test before that null is used.
  auto* readBox = dynamic_cast<Box*>(back[0].get());
  ASSERT_NE(readBox, nullptr);
  EXPECT_EQ(readBox->centre, box.centre);
  EXPECT_EQ(readBox->orientation, box.orientation);
  EXPECT_EQ(readBox->size, box.size);
  EXPECT_EQ(readBox->materialPath, "Materials/wood");

  auto* sphere = dynamic_cast<Sphere*>(back[1].get());
  ASSERT_NE(sphere, nullptr);
  EXPECT_EQ(sphere->radius, 0.5f);
  EXPECT_EQ(sphere->materialPath, "Mat/a");

  auto* cylinder = dynamic_cast<Cylinder*>(back[2].get());
  ASSERT_NE(cylinder, nullptr);
  EXPECT_EQ(cylinder->axis, (platform::math::float3{0, 3, 0}));
  EXPECT_EQ(cylinder->centre, (platform::math::float3{7, 8, 9}));

  auto* hull = dynamic_cast<ConvexHull*>(back[3].get());
  ASSERT_NE(hull, nullptr);
  EXPECT_EQ(hull->GetPoints().size(), 3u);
  EXPECT_EQ(hull->materialPath, "Mat/b");
  // Writing the list again covers the fields not compared above, such as the sphere's centre, the
  // cylinder's radius and the hull's coordinates.
  EXPECT_EQ(Written(back), bytes);
}

TEST(CollisionVolumeRecord, StoredHullKeepsRepeatedPoints) {
  // The point (1, 0, 0) is stored twice under a count of 2. Both copies must come back, so a
  // stored hull is taken as it stands and not reduced to distinct points.
  const std::string bytes = U64(1) + ZeroEndedText("class geometry::ConvexHull") + U64(2) + F32(1) + F32(0) + F32(0) +
                            F32(1) + F32(0) + F32(0) + ZeroEndedText("");
  const VolumeList back = ReadBack(bytes);
  ASSERT_EQ(back.size(), 1u);
  EXPECT_EQ(dynamic_cast<ConvexHull&>(*back[0]).GetPoints().size(), 2u);
}

TEST(CollisionVolumeRecord, FormatErrorsAreRefused) {
  const std::string sphere = ZeroEndedText("class geometry::Sphere") + F32(1) + F32(0) + F32(0) + F32(0) + ZeroEndedText("");
  // The streams break at different depths: in the count, at a tag, inside a record or at its
  // closing path. "second entry missing" holds one good sphere and then twenty x's without a NUL,
  // so a volume has already been read when the failure comes.
  const struct {
    const char* what;
    std::string bytes;
  } cases[] = {
      {"no count", std::string(4, '\0')},
      {"count beyond the bytes", U64(1000000000000ull) + sphere},
      {"unknown tag", U64(1) + ZeroEndedText("class geometry::Capsule") + F32(1)},
      {"tag without NUL", U64(1) + "class geometry::Sphere"},
      {"second entry missing", U64(2) + sphere + std::string(20, 'x')},
      {"sphere cut short", U64(1) + ZeroEndedText("class geometry::Sphere") + F32(1)},
      {"material path without NUL", U64(1) + ZeroEndedText("class geometry::Sphere") + F32(1) + F32(0) + F32(0) + F32(0) + "M"},
      {"hull without points", U64(1) + ZeroEndedText("class geometry::ConvexHull") + U64(0) + ZeroEndedText("")},
      {"hull point count beyond the bytes", U64(1) + ZeroEndedText("class geometry::ConvexHull") + U64(1ull << 60) + ZeroEndedText("")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::istringstream in(c.bytes);
    geometry::CollisionModel model;
    // Put in before the read so that an untouched model can be told from an emptied one; starting
    // from an empty model, both would have size 0.
    model.volumes.push_back(std::make_shared<Sphere>(platform::math::float3{}, 2.0f, "kept"));
    EXPECT_THROW(model.Read(in), FormatError);
    ASSERT_EQ(model.volumes.size(), 1u);  // what was there before stays, nothing half-read is added
  }
}

}  // namespace
