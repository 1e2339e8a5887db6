// Which converted models are given hulls to collide by: only a model
// without volumes in place of a shipped thing that has them.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "assets/manager/shipped_thing_body.h"
#include "geometry/cmf.h"
#include "geometry/collision_model.h"
#include "geometry/sphere.h"
#include "tests/assets/manager/asset_test_support.h"
#include "tools/converter/shipped_models.h"

namespace {

// One row of the table. The name decides whether a shipped thing stands behind the model, and the
// two with flags decide what the model brings along. hulled is both the answer expected from the
// call and whether a volume must have been added.
struct BodyCase {
  const char* what;
  const char* name;
  bool withVolume;
  bool withMesh;
  bool hulled;
};

TEST(ShippedThingBody, AModelWithoutVolumesInPlaceOfAShippedCollidingThingCollidesByItsPartsHulls) {
  const BodyCase cases[] = {
      {"a pickaxe of one's own without volumes", "pickaxe", false, true, true},
      {"a stick of one's own without volumes", "stick", false, true, true},
      {"a pickaxe with its own volume", "pickaxe", true, true, false},
      {"a pickaxe without a mesh", "pickaxe", false, false, false},
      {"a seed, which the game never lays to be taken", "tuber_seed", false, true, false},
      {"the ocean", "ocean", false, true, false},
      {"a model of a name the game does not ship", "chair", false, true, false},
  };
  const ShippedModels shipped = ShippedModels::ReadFrom(std::filesystem::path(PROJECT_DATA_DIR) / "Assets/Models");
  for (const BodyCase& c : cases) {
    SCOPED_TRACE(c.what);
    // Without a mesh the model is a bare name, so there is no part to build a hull from.
    auto model = c.withMesh ? asset_test::Model(c.name, "pickaxe.CubeMat") : std::make_shared<geometry::CMF>(c.name);
    if (c.withVolume) {
      auto shape = std::make_shared<geometry::CollisionModel>();
      // Its material, "ash", differs from the mesh's, so the path found afterwards tells the
      // model's own volume from a hull.
      shape->volumes.push_back(std::make_shared<geometry::Sphere>(platform::math::float3{0, 0.1f, 0}, 0.1f, "ash"));
      model->SetCollisionModel(shape);
    }
    EXPECT_EQ(CollideAsTheShippedThing(*model, shipped), c.hulled);
    // Fetched only after the call, which gives the model its hulls in place.
    const auto shape = model->GetCollisionModel();
    if (c.hulled) {
      ASSERT_TRUE(shape);
      ASSERT_EQ(shape->volumes.size(), 1u);
      // Named after its part's material, so it weighs and strikes as it.
      EXPECT_EQ(shape->volumes[0]->materialPath, "pickaxe.CubeMat");
    } else if (c.withVolume) {
      ASSERT_TRUE(shape);
      ASSERT_EQ(shape->volumes.size(), 1u);
      EXPECT_EQ(shape->volumes[0]->materialPath, "ash");
    } else {
      // A missing collision model and one without volumes both count as left alone.
      EXPECT_TRUE(!shape || shape->volumes.empty());
    }
  }
}

}  // namespace
