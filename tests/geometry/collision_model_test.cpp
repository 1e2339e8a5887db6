/*
 * Exercises CollisionModel from its saved bytes to its mass, bounds, moves and merges. The record
 * tests fill the public volumes list, turn the model into bytes with BytesOf, read them back with
 * ReadFrom and use dynamic_cast to see which concrete shape returned. The list holds shared
 * pointers, so the tests compare pointers to tell a copied volume from a shared one. The last two
 * tests reach the class from outside: built from the meshes of a LodGroup, and carried inside a
 * CMF model file.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>

#include "geometry/binary_io.h"
#include "geometry/box.h"
#include "geometry/cmf.h"
#include "geometry/collision_model.h"
#include "geometry/convex_hull.h"
#include "geometry/cylinder.h"
#include "geometry/sphere.h"
#include "tests/geometry/model_test_support.h"

namespace {

using geometry::Box;
using geometry::CMF;
using geometry::CollisionModel;
using geometry::ConvexHull;
using geometry::Cylinder;
using geometry::Sphere;
using platform::math::float3;
using platform::math::float4x4;
using platform::math::quaternion;
using test_models::BytesOf;
using test_models::ReadFrom;

std::shared_ptr<Sphere> UnitSphere() { return std::make_shared<Sphere>(float3{0, 0, 0}, 1.0f, ""); }

// Keeps the closing zero byte, because tags are stored with it. Searching for a tag together with
// its zero also rules out a longer name that merely begins the same way.
std::string Text(const char* text) { return std::string(text, std::strlen(text) + 1); }

// The eight bytes are the volume count, so an empty model is a count of 0 with nothing after it.
TEST(CollisionModelRecord, EmptyModelIsEightZeroBytes) {
  EXPECT_EQ(BytesOf(CollisionModel()), std::string(8, '\0'));
  CollisionModel read;
  ReadFrom(std::string(8, '\0'), read);
  EXPECT_TRUE(read.volumes.empty());
}

TEST(CollisionModelRecord, BoxAndSphereBothComeBackWithTheirTags) {
  CollisionModel model;
  model.volumes.push_back(std::make_shared<Box>(float3{1, 2, 3}, quaternion::Identity(), float3{2, 4, 6}));
  model.volumes.push_back(UnitSphere());
  const std::string bytes = BytesOf(model);
  EXPECT_NE(bytes.find(Text("class geometry::Box")), std::string::npos);
  EXPECT_NE(bytes.find(Text("class geometry::Sphere")), std::string::npos);

  CollisionModel read;
  ReadFrom(bytes, read);
  ASSERT_EQ(read.volumes.size(), 2u);
  auto* box = dynamic_cast<Box*>(read.volumes[0].get());
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(box->size, (float3{2, 4, 6}));
  EXPECT_NE(dynamic_cast<Sphere*>(read.volumes[1].get()), nullptr);
}

TEST(CollisionModelRecord, ReadingAppendsAndACorruptRecordChangesNothing) {
  CollisionModel model;
  model.volumes.push_back(UnitSphere());
  CollisionModel read;
  read.volumes.push_back(UnitSphere());
  ReadFrom(BytesOf(model), read);
  EXPECT_EQ(read.volumes.size(), 2u);
  // A count of 1 in eight little-endian bytes, then a tag that matches no known volume, then
  // filler. The explicit length 8 matters: without it the string would end at the first zero byte
  // and hold only the 1.
  std::string unknown = std::string("\1\0\0\0\0\0\0\0", 8) + Text("class geometry::Capsule") + std::string(16, '\0');
  EXPECT_THROW(ReadFrom(unknown, read), geometry::FormatError);
  EXPECT_EQ(read.volumes.size(), 2u);
}

TEST(CollisionModelMass, SumsTheVolumesMasses) {
  CollisionModel model;
  EXPECT_EQ(model.GetMass(), 0.0f);
  model.volumes.push_back(UnitSphere());
  model.volumes.push_back(std::make_shared<Cylinder>(1.0f, float3{0, 1, 0}, float3{0, 0, 0}, ""));
  EXPECT_FLOAT_EQ(model.GetMass(), 2.0f);  // no material: 1 each
}

TEST(CollisionModelBounds, GrowFromTheFirstVolumeOverTheOthers) {
  CollisionModel model;
  EXPECT_THROW(model.GetBounds(), std::logic_error);
  model.volumes.push_back(UnitSphere());
  model.volumes.push_back(std::make_shared<Sphere>(float3{4, 0, 0}, 0.5f, ""));
  // The spheres cover x from -1 to 1 and from 3.5 to 4.5. Together that is -1 to 4.5, so the
  // centre is 1.75 and the half extent 2.75, while y is set by the larger sphere alone.
  const auto bounds = model.GetBounds();
  EXPECT_FLOAT_EQ(bounds.center.x, 1.75f);
  EXPECT_FLOAT_EQ(bounds.extents.x, 2.75f);
  EXPECT_FLOAT_EQ(bounds.extents.y, 1.0f);
}

TEST(CollisionModelEdits, TransformedCopiesMergeShares) {
  CollisionModel model;
  model.volumes.push_back(UnitSphere());
  const CollisionModel moved = model.Transformed(float4x4::Translation({5, 0, 0}));
  ASSERT_EQ(moved.volumes.size(), 1u);
  EXPECT_NE(moved.volumes[0], model.volumes[0]);
  EXPECT_EQ(dynamic_cast<Sphere&>(*moved.volumes[0]).centre, (float3{5, 0, 0}));
  EXPECT_EQ(dynamic_cast<Sphere&>(*model.volumes[0]).centre, (float3{0, 0, 0}));

  CollisionModel merged;
  merged.Merge(model);
  merged.Merge(merged);  // into itself: doubles
  ASSERT_EQ(merged.volumes.size(), 2u);
  EXPECT_EQ(merged.volumes[0], model.volumes[0]);
  // Both entries point to one sphere and each entry is transformed, so it rises by 1 twice and
  // ends at y = 2, for the source model too. Transformed is the call that leaves the source alone.
  merged.Transform(float4x4::Translation({0, 1, 0}));  // moves the shared volume
  EXPECT_EQ(dynamic_cast<Sphere&>(*model.volumes[0]).centre, (float3{0, 2, 0}));
}

TEST(CollisionModelFromGroup, OneHullPerPartInModelSpace) {
  geometry::LodGroup group(10);
  geometry::Mesh mesh = test_models::MeshOf(test_models::Triangle("stone"));
  mesh.AddPart(std::make_shared<geometry::MeshPart>());  // no vertices: no hull
  auto repeated = std::make_shared<geometry::MeshPart>();
  repeated->materialName = "wood";
  // Three vertices at only two places: the second x = 1 repeats the first, so the hull below has 2
  // points.
  for (float x : {1.0f, -1.0f, 1.0f}) {
    MeshVertex vertex;
    vertex.position = {x, 0, 0};
    repeated->AddVertex(vertex);
  }
  mesh.AddPart(repeated);
  mesh.ApplyTransform(float4x4::Translation({0, 10, 0}));
  group.AddMesh(mesh);

  const CollisionModel model(group);
  ASSERT_EQ(model.volumes.size(), 2u);
  auto& first = dynamic_cast<ConvexHull&>(*model.volumes[0]);
  EXPECT_EQ(first.materialPath, "stone");
  EXPECT_EQ(first.GetPoints().size(), 3u);
  EXPECT_EQ(first.GetPoints()[0], (float3{0, 11, 2}));  // vertex (0, 1, 2) moved up by 10
  auto& second = dynamic_cast<ConvexHull&>(*model.volumes[1]);
  EXPECT_EQ(second.GetPoints().size(), 2u);
  EXPECT_EQ(second.materialPath, "wood");
}

TEST(CollisionModelInModelFiles, VolumesSurviveTheModelFile) {
  CMF model("rock");
  model.AddLodGroup(10);
  auto collision = std::make_shared<CollisionModel>();
  collision->volumes.push_back(std::make_shared<Cylinder>(0.5f, float3{0, 2, 0}, float3{1, 1, 1}, "Materials/stone"));
  collision->volumes.push_back(
      std::make_shared<ConvexHull>("", std::vector<float3>{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}}));
  model.SetCollisionModel(collision);

  CMF read("");
  ReadFrom(BytesOf(model), read);
  ASSERT_NE(read.GetCollisionModel(), nullptr);
  ASSERT_EQ(read.GetCollisionModel()->volumes.size(), 2u);
  EXPECT_EQ(read.GetCollisionModel()->volumes[0]->materialPath, "Materials/stone");
  // Comparing the bytes of a second save covers the fields that are not checked one by one.
  EXPECT_EQ(BytesOf(read), BytesOf(model));
}

}  // namespace
