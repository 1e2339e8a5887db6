/*
 * Checks how a CMF model picks a level of detail by distance and how long the device models built
 * for its levels live. Most tests compare model pointers: the same pointer means a cached model, a
 * different one means it was built again. The old pointer is kept while comparing, so a new model
 * cannot reuse its address. The later tests cover level indices and the registration of materials
 * in AddMesh, which goes through a shared lookup that the tests set and clear.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>
#include <stdexcept>
#include <string>

#include "geometry/cmf.h"
#include "geometry/material_lookup.h"
#include "platform/gfx/null_device.h"
#include "tests/geometry/model_test_support.h"

namespace {

using geometry::CMF;
using test_models::MeshOf;
using test_models::Triangle;

// Adds the groups in the order given, so the first threshold becomes level 0. Callers list them
// from near to far.
CMF ModelWithThresholds(std::initializer_list<float> thresholds) {
  CMF model("m");
  for (float threshold : thresholds) model.AddLodGroup(threshold);
  return model;
}

TEST(CmfLod, PicksTheFirstGroupWhoseThresholdReachesTheDistance) {
  CMF model = ModelWithThresholds({10, 50, 200});
  // Building each group's model first gives a pointer to recognise it by, since GetLodModel
  // returns the cached one.
  auto first = model.GetLodGroup(0)->CreateModel(nullptr);
  auto second = model.GetLodGroup(1)->CreateModel(nullptr);
  auto third = model.GetLodGroup(2)->CreateModel(nullptr);
  // A threshold includes its own distance: 10 is still the first group, 10.5 the second, and 201
  // is beyond the last and gives null. NaN compares false with everything, so the first group is
  // kept only if the code skips a group on "distance > threshold" and not on a failed "distance <=
  // threshold".
  const struct {
    float distance;
    std::shared_ptr<platform::gfx::Model> expected;
  } cases[] = {{0, first},        {10, first}, {10.5f, second}, {200, third},
               {201, nullptr}, {std::numeric_limits<float>::quiet_NaN(), first}};
  for (const auto& c : cases) EXPECT_EQ(model.GetLodModel(nullptr, c.distance), c.expected) << c.distance;
}

TEST(CmfLod, OneGroupServesEveryDistanceAndNoGroupNothing) {
  CMF one = ModelWithThresholds({10});
  auto model = one.GetLodModel(nullptr, 0);
  ASSERT_NE(model, nullptr);
  // With a single group the threshold of 10 is not applied, however far away the model is.
  EXPECT_EQ(one.GetLodModel(nullptr, 1e9f), model);
  CMF none("none");
  EXPECT_EQ(none.GetLodModel(nullptr, 0), nullptr);
}

TEST(CmfLod, DeviceModelIsCachedUntilAMeshIsAdded) {
  const auto device = platform::gfx::CreateNullDevice();
  CMF model = ModelWithThresholds({10});
  auto built = model.GetLodModel(device.get(), 1);
  EXPECT_EQ(model.GetLodModel(device.get(), 1), built);
  model.AddMesh(MeshOf(Triangle("a")), 0);
  auto rebuilt = model.GetLodModel(device.get(), 1);
  EXPECT_NE(rebuilt, built);
  // Appends the group to itself, so the list being read is the one that grows. It must go from one
  // mesh to two and stop there.
  model.GetLodGroup(0)->AppendMeshes(*model.GetLodGroup(0));
  EXPECT_EQ(model.GetLodGroup(0)->GetMeshes().size(), 2u);
  EXPECT_NE(model.GetLodModel(device.get(), 1), rebuilt);
  // A copied group does not take the cached model along.
  geometry::LodGroup copy(*model.GetLodGroup(0));
  EXPECT_NE(copy.CreateModel(device.get()), model.GetLodModel(device.get(), 1));
}

// A level drawn as parts of several levels is a group of the model's own
// making, whose device model goes with the others when the device does.
TEST(CmfLod, ReleasingTheModelsDropsThoseOfTheGroupsDrawnInPlaceOfItsLevels) {
  const auto device = platform::gfx::CreateNullDevice();
  // Makes a part with the given number of triangles by adding the corners of the first one again:
  // for 10, nine rounds after the triangle already there.
  const auto part = [](const std::string& material, int triangles) {
    auto made = Triangle(material);
    for (int k = 1; k < triangles; ++k) {
      for (int corner = 0; corner < 3; ++corner) made->AddVertex(made->vertices[static_cast<std::size_t>(corner)]);
    }
    return made;
  };
  CMF model = ModelWithThresholds({10, 20});
  for (int level = 0; level < 2; ++level) {
    geometry::Mesh mesh;
    mesh.AddPart(part("a", 10));
    // Part "a" is as detailed at both levels, while "b" drops from 10 triangles to 2. That
    // difference is what makes the second level a mix of both.
    mesh.AddPart(part("b", level == 0 ? 10 : 2));
    model.AddMesh(mesh, level);
  }
  // Distance 15 is past the first threshold of 10 and within the second of 20.
  geometry::LodGroup* far = model.GetDrawnLodGroupAt(15, 0.8f);
  ASSERT_NE(far, nullptr);
  EXPECT_NE(far, model.GetLodGroup(1)) << "\"a\" is drawn as at the first level";
  EXPECT_EQ(model.GetDrawnLodGroupAt(5, 0.8f), model.GetLodGroup(0));
  const auto before = far->CreateModel(device.get());
  const auto near = model.GetLodGroup(0)->CreateModel(device.get());
  EXPECT_EQ(model.GetDrawnLodGroupAt(15, 0.8f)->CreateModel(device.get()), before);
  model.ReleaseModels();
  // Asks for the group again instead of using far, so the test does not rely on that pointer
  // outliving ReleaseModels.
  EXPECT_NE(model.GetDrawnLodGroupAt(15, 0.8f)->CreateModel(device.get()), before);
  EXPECT_NE(model.GetLodGroup(0)->CreateModel(device.get()), near);
}

TEST(CmfGroups, IndicesAreClampedAndCounted) {
  CMF model("m");
  // Clamping needs at least one group, so an empty model throws even for index 0.
  EXPECT_THROW(model.GetLodGroup(0), std::out_of_range);
  EXPECT_EQ(model.AddLodGroup(1), 0);
  EXPECT_EQ(model.AddLodGroup(2), 1);
  EXPECT_EQ(model.AddLodGroup(3), 2);
  // Reading clamps to the nearest level, -5 to the first and 99 to the last, but AddMesh throws
  // for a bad index and leaves the groups as they were.
  EXPECT_EQ(model.GetLodGroup(-5)->GetThreshold(), 1);
  EXPECT_EQ(model.GetLodGroup(99)->GetThreshold(), 3);
  EXPECT_THROW(model.AddMesh(MeshOf(Triangle("a")), 3), std::out_of_range);
  EXPECT_THROW(model.AddMesh(MeshOf(Triangle("a")), -1), std::out_of_range);
  for (const auto& group : model.GetLodGroups()) EXPECT_TRUE(group.GetMeshes().empty());
}

class CmfAddMesh : public ::testing::Test {
 protected:
  void SetUp() override {
    geometry::SetMaterialLookup([this](const std::string& name) {
      ++lookups[name];
      // Stored under another name, as a ".mat" file may be.
      return std::make_shared<geometry::Material>("stored_" + name);
    });
  }
  // The lookup captures this fixture, so it must be removed before the fixture is destroyed.
  void TearDown() override { geometry::SetMaterialLookup(nullptr); }

  std::map<std::string, int> lookups;
};

TEST_F(CmfAddMesh, RegistersMaterialsUntilTheModelTurnsTransparent) {
  CMF model("m");
  model.AddLodGroup(1);
  geometry::Mesh mixed;
  mixed.AddPart(Triangle("a"));
  mixed.AddPart(Triangle("glass", true));
  mixed.AddPart(Triangle("b"));
  model.AddMesh(mixed, 0);
  EXPECT_TRUE(model.GetFlag());
  // The whole mesh registers, even parts after the transparent one.
  EXPECT_EQ(model.GetMaterials().size(), 3u);
  EXPECT_EQ(model.GetMaterials().count("stored_b"), 1u);

  model.AddMesh(MeshOf(Triangle("c")), 0);
  // Once the flag is set, a later mesh is not even looked up, though it still joins its group.
  EXPECT_EQ(lookups.count("c"), 0u);
  EXPECT_EQ(model.GetMaterials().count("stored_c"), 0u);
  EXPECT_EQ(model.GetLodGroup(0)->GetMeshes().size(), 2u);
}

TEST(MaterialLookup, FindsNothingWithoutALookup) {
  geometry::SetMaterialLookup(nullptr);
  EXPECT_EQ(geometry::LookUpMaterial("a"), nullptr);
  CMF model("m");
  model.AddLodGroup(1);
  model.AddMesh(MeshOf(Triangle("a")), 0);
  EXPECT_TRUE(model.GetMaterials().empty());
}

}  // namespace
