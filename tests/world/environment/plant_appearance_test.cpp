/*
 * Checks what a plant looks like in the world: its seed's asset while it is in the seed stage, and
 * after that a generated tree model scaled by volume over maximum volume. Single-plant tests go
 * through Show, which adds a plant, runs a scale update and reads the components back. Others ask
 * GetPlantModel for ids and compare them, or run whole plant updates and check the plants they
 * leave. Asset source 0 goes with seed assets, 1 with generated trees.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <set>
#include <string>

#include "platform/random.h"
#include "tests/world/environment/plant_test_support.h"

namespace {

using namespace std::chrono_literals;
using world::Plant;
using world::PlantSystem;

class PlantAppearance : public plant_test::PlantTest {
 protected:
  void SetUp() override { MakePlantWorld(64, 32); }

  // Scale, model id and source after a scale update of the plant's region.
  struct Shown {
    float scale;
    int32_t model;
    int32_t source;
    int32_t collisionModel;
  };
  // Each call adds one more plant at the same spot, and earlier ones stay in the world. The id
  // returned by AddPlant picks out the one just made, so a test may call this more than once.
  Shown Show(const Plant& plant) {
    const uint32_t id = AddPlant(plant, 5, 5);
    plants->UpdateScales(Regions().GetAllRegions());
    auto proxy = Regions().GetProxy<world::Position, world::Model, Plant, world::Collision>(id);
    EXPECT_TRUE(proxy);
    return {proxy->Get<world::Position>().scale.x, proxy->Get<world::Model>().modelAssetId,
            proxy->Get<world::Model>().assetSource, proxy->Get<world::Collision>().modelId};
  }
};

// Sets only slot 0 of the paired kinds, the expressed one; slot 1 keeps its default. seedOrigin
// decides which seed the plant shows in its seed stage, so it is set along with seedKind.
Plant Kind(int plantKind, int leafKind, int seedKind) {
  Plant plant;
  plant.plantKind[0] = plantKind;
  plant.leafKind[0] = leafKind;
  plant.seedKind = seedKind;
  plant.seedOrigin = seedKind;
  return plant;
}

TEST_F(PlantAppearance, CarriedAllelesAndDecisionWeightsShareOneModel) {
  Plant a = Kind(1, 0, 2);
  Plant b = a;
  // From here b differs only in carried genes, one decision weight and volume. None of these may
  // enter the model's key; volume shows in the scale instead.
  b.plantKind[1] = 3;
  b.leafKind[1] = 2;
  b.carriedSeedKind = 1;
  b.seedWeights[3] = 0.7f;
  b.volume = 4;
  const int32_t first = plants->GetPlantModel(a);
  EXPECT_GT(first, 0);
  EXPECT_EQ(plants->GetPlantModel(b), first);
}

TEST_F(PlantAppearance, PendingSeedsMakeADistinctModelWithAFileOfItsOwn) {
  Plant bare = Kind(2, 1, 2);
  Plant seeding = bare;
  // The pending count is the only difference between the two plants, so a second model can come
  // from nothing else.
  seeding.seedCount = 16;
  const int32_t first = plants->GetPlantModel(bare);
  const int32_t second = plants->GetPlantModel(seeding);
  EXPECT_NE(first, second);
  const auto folder = valley->GetFolder() / "Assets";
  int files = 0;
  for (const auto& item : std::filesystem::directory_iterator(folder)) {
    // rfind with position 0 matches only at the start of the name, so this is a prefix test.
    if (item.path().extension() == ".cmf" && item.path().stem().string().rfind("tree_", 0) == 0) ++files;
  }
  EXPECT_EQ(files, 2) << "each appearance needs its own model file";
  // The airborne seeds hang with the leaves: a seed (a triangle, as a leaf
  // is) at every leaf.
  auto withSeeds = AssetManager::Instance()->GetModelById(second, 1);
  auto without = AssetManager::Instance()->GetModelById(first, 1);
  ASSERT_TRUE(withSeeds && without);
  // Counts the vertices of each part that is not wood in the first level-of-detail group. Seeds
  // are thus counted together with leaves, and the trunk stays out of the ratio.
  const auto leafVertices = [](const geometry::CMF& tree) {
    std::size_t count = 0;
    for (const auto& mesh : tree.GetLodGroups()[0].GetMeshes()) {
      for (const auto& part : mesh.GetParts()) count += part->materialName == "wood" ? 0 : part->vertices.size();
    }
    return count;
  };
  // Without this, a tree with no leaves would pass the next check as 0 = 0 x 2.
  EXPECT_GT(leafVertices(*without), 0u);
  EXPECT_EQ(leafVertices(*withSeeds), leafVertices(*without) * 2);
}

TEST_F(PlantAppearance, MissingSeedAssetGivesModelZero) {
  EXPECT_EQ(PlantSystem::GetSeedAsset(0), 0);  // no "hanging_seed"
  EXPECT_EQ(PlantSystem::GetSeedAsset(1), plant_test::LoadGameModels().tuber);
  EXPECT_EQ(PlantSystem::GetSeedAsset(7), 0);
  Plant seed = Kind(3, 0, 0);
  seed.volume = 0.5f;  // at the threshold of seed origin 0
  const Shown shown = Show(seed);
  // The threshold itself still belongs to the seed stage, so the plant shows its seed. With no
  // asset for that seed the model is 0, not a tree.
  EXPECT_EQ(shown.model, 0);
  EXPECT_EQ(shown.source, 0);
  EXPECT_EQ(shown.scale, 1.0f);
}

TEST_F(PlantAppearance, PastTheSeedStageTheTreeIsScaledByVolumeOverMaximum) {
  Plant young = Kind(3, 0, 2);
  // Half of kind 3's maximum of 100, so the expected scale of 0.5 is exact in a float.
  young.volume = 50;
  const Shown tree = Show(young);
  EXPECT_EQ(tree.scale, 0.5f);
  EXPECT_EQ(tree.source, 1);
  EXPECT_EQ(tree.model, plants->GetPlantModel(young));
  EXPECT_EQ(tree.collisionModel, tree.model);

  Plant sprout = Kind(1, 0, 2);
  sprout.volume = 0.005f;  // below airborne seeds' 0.01
  const Shown seed = Show(sprout);
  EXPECT_EQ(seed.model, plant_test::LoadGameModels().airborn);
  EXPECT_EQ(seed.source, 0);
}

// New random plants come up as their seeds and turn into trees, scaled by
// their volume, only as they grow past their seed stage.
TEST_F(PlantAppearance, NewPlantsComeUpAsSeedsAndShowTreesOnceGrown) {
  const auto& types = Regions().typeTable;
  // States the expected rule apart from the code under test; one of the three conditions is
  // enough. The last one covers kinds that never grow, and keeps the scale check below from
  // dividing by a maximum of 0.
  const auto seedStage = [](const Plant& plant) {
    const world::SeedKindInfo* origin = world::SeedKindOf(plant.seedOrigin);
    return plant.volume <= origin->seedStageThreshold || plant.volume <= 0.1f || plant.GetMaxVolume() == 0;
  };
  std::set<uint32_t> seen, grown;
  // 30 updates of 2 seconds make 60 seconds: time to come up and outgrow the seed stage, but well
  // short of death by age at 200.
  for (int k = 0; k < 30; ++k) {
    auto update = plants->PrepareUpdate(Regions().GetAllRegions(), 400, 2.0);
    world_test::RunWithin(20s, "a plant update", [&] {
      // Seeded inside the lambda because RunWithin runs it on a thread of its own, with its own
      // random numbers. The seed changes with k so that updates do not repeat the same draws.
      platform::Srand(static_cast<unsigned>(k + 1));
      plants->UpdatePlants(update);
    });
    ComponentView<world::Position, world::Model, Plant, world::Collision> shown(
        types.Bit<world::Position>() | types.Bit<world::Model>() | types.Bit<Plant>() | types.Bit<world::Collision>(),
        Regions().GetAllRegions());
    Regions().CollectView(shown, 0, false);
    for (const auto& entity : shown) {
      const Plant& plant = entity.Get<Plant>();
      const world::Position& at = entity.Get<world::Position>();
      const world::Model& model = entity.Get<world::Model>();
      SCOPED_TRACE("plant " + std::to_string(plant.id) + " of volume " + std::to_string(plant.volume) +
                   ", seed origin " + std::to_string(plant.seedOrigin) + ", kind " + std::to_string(plant.plantKind[0]));
      // insert reports true only the first time an id turns up, so the birth values are checked
      // once, right after the update that made the plant and before it has lived through one.
      if (seen.insert(plant.id).second) {
        EXPECT_EQ(plant.volume, 0.1f) << "new plants are seeds";
        EXPECT_EQ(plant.age, 0.0f);
      }
      EXPECT_EQ(entity.Get<world::Collision>().modelId, model.modelAssetId);
      if (seedStage(plant)) {
        EXPECT_EQ(model.assetSource, 0);
        EXPECT_EQ(model.modelAssetId, PlantSystem::GetSeedAsset(plant.seedOrigin));
        EXPECT_EQ(at.scale.x, 1.0f);
      } else {
        grown.insert(plant.id);
        EXPECT_EQ(model.assetSource, 1);
        EXPECT_EQ(model.modelAssetId, plants->GetPlantModel(plant));
        EXPECT_FLOAT_EQ(at.scale.x, plant.volume / plant.GetMaxVolume());
      }
    }
  }
  // These two counts keep the loop from passing with no plants, or with none that reached the tree
  // branch.
  EXPECT_GT(seen.size(), 20u);
  EXPECT_GT(grown.size(), 10u) << "of " << seen.size() << " plants";
}

// A kind that never grows stays its seed, whatever its volume.
TEST_F(PlantAppearance, KindZeroPlantsStayTheirSeed) {
  Plant stunted = Kind(0, 0, 2);
  // Above both the airborne threshold of 0.01 and the newborn volume of 0.1, so only the kind can
  // keep it a seed.
  stunted.volume = 0.2f;
  const Shown shown = Show(stunted);
  EXPECT_EQ(shown.scale, 1.0f);
  EXPECT_EQ(shown.model, plant_test::LoadGameModels().airborn);
  EXPECT_EQ(shown.source, 0);
  EXPECT_EQ(PlantSystem::InitialScale(stunted), 1.0f);
}

// Airborne seeds' stage ends at 0.01, below a seed's own volume: such a
// plant still shows its seed until it has grown.
TEST_F(PlantAppearance, AnAirborneSeedShowsItsSeedUntilItGrows) {
  Plant seed = Kind(2, 0, 2);
  // Exactly the volume a new plant starts with; the bound includes it, so the seed is still shown.
  seed.volume = 0.1f;
  EXPECT_EQ(Show(seed).model, plant_test::LoadGameModels().airborn);
  seed.volume = 0.2f;
  const Shown sprout = Show(seed);
  EXPECT_EQ(sprout.source, 1);
  // Kind 2 grows to at most 5, so the tree starts at 0.2 / 5 = 0.04 of full size.
  EXPECT_FLOAT_EQ(sprout.scale, 0.2f / 5);
}

}  // namespace
