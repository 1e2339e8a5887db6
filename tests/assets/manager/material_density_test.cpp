/*
 * Checks how a material path becomes a density and a density becomes a mass. The manager finds the
 * game entity at the path and takes the density from its MaterialAsset. Volumes learn of it only
 * through a lookup function, which a test has to install before asking for a mass.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "assets/asset_components.h"
#include "assets/manager/asset_manager.h"
#include "geometry/density_lookup.h"
#include "geometry/sphere.h"
#include "tests/support/scratch_folder.h"
#include "world/asset_entity_manager.h"

namespace {

class MaterialDensityTest : public ::testing::Test {
 protected:
  void SetUp() override { manager.LoadGameAssets(scratch.path); }
  // The installed lookup captures the fixture, so it is taken out before the manager goes; a later
  // mass query would otherwise call into a destroyed object.
  void TearDown() override { geometry::SetDensityLookup(nullptr); }

  void GameMaterial(const std::string& path, double density) {
    auto entity = manager.GetGameEntityManager()->CreateAsset(path);
    auto* material = new MaterialAsset();
    material->density = density;
    entity->AdoptComponent(material);
  }

  test_support::ScratchFolder scratch;
  AssetManager manager;
};

TEST_F(MaterialDensityTest, DensityComesFromTheMaterialAssetAtThePath) {
  GameMaterial("Materials/granite", 2.5);
  manager.GetGameEntityManager()->CreateAsset("Models/rock");  // an asset without a material
  EXPECT_EQ(manager.GetMaterialDensity("Materials/granite"), std::optional<double>(2.5));
  EXPECT_EQ(manager.GetMaterialDensity("Models/rock"), std::nullopt);
  EXPECT_EQ(manager.GetMaterialDensity("Materials/unknown"), std::nullopt);
}

TEST_F(MaterialDensityTest, VolumeMassFollowsTheInstalledLookup) {
  GameMaterial("Materials/granite", 2.5);
  geometry::SetDensityLookup([this](const std::string& path) { return manager.GetMaterialDensity(path); });
  const geometry::Sphere granite({0, 0, 0}, 2, "Materials/granite");
  EXPECT_FLOAT_EQ(granite.GetMass(), static_cast<float>(granite.GetVolume() * 2.5));
  const geometry::Sphere plain({0, 0, 0}, 2, "");
  // The mass is 1 although a sphere of radius 2 has a volume of about 33.5: without a material,
  // size does not count.
  EXPECT_FLOAT_EQ(plain.GetMass(), 1.0f);
}

}  // namespace
