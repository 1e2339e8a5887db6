/*
 * Checks the models of things lying in the world against the material records and the shipped
 * carry capacity. The first three tests work on models built in memory: their collision materials,
 * their mass and the winding of their triangles. The last writes the sample assets to a scratch
 * folder and follows the entity ids that link fire pit, stick and campfire. Mass is worked out in
 * one helper from collision volumes and recorded densities, so the carry test and the item test
 * measure the same way.
 */
#include "tools/asset_writer/world_things.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "core/json_parser.h"
#include "tests/support/scratch_folder.h"
#include "tools/asset_writer/sample_assets.h"
#include "world/asset_entity_manager.h"

namespace {

using platform::math::float3;

// The shared pointers keep the models alive after the list they came from is gone. If two models
// had the same name, the later one would replace the earlier.
std::map<std::string, std::shared_ptr<geometry::CMF>> ThingsByName() {
  std::map<std::string, std::shared_ptr<geometry::CMF>> things;
  for (const auto& model : asset_writer::WorldThingModels()) things[model->GetName()] = model;
  return things;
}

// Sums volume times density over the collision volumes, so a volume of 0.5 at density 2 adds 1.
// The model must have a collision model, and a material missing from the records makes at() throw,
// which fails the calling test.
double MassOf(const geometry::CMF& model) {
  std::map<std::string, double> densities;
  for (const auto& record : asset_writer::MaterialRecords()) densities[record.path] = record.values.density;
  double mass = 0;
  for (const auto& volume : model.GetCollisionModel()->volumes) mass += volume->GetVolume() * densities.at(volume->materialPath);
  return mass;
}

// Read from the shipped configuration rather than repeated here, so the test follows a change of
// the limit.
float ShippedCarryCapacity() {
  std::ifstream in(std::filesystem::path(PROJECT_DATA_DIR) / "Config" / "World" / "System" / "AgentSystem.json");
  return JsonParser(in).Get<float>("carryCapacity");
}

// Every body collides as a material the records weigh: an unknown one would
// weigh 1 whatever its size and could not be worn.
TEST(WorldThings, EveryThingCollidesAsARecordedMaterial) {
  std::map<std::string, double> densities;
  for (const auto& record : asset_writer::MaterialRecords()) densities[record.path] = record.values.density;
  for (const auto& model : asset_writer::WorldThingModels()) {
    ASSERT_TRUE(model->GetCollisionModel()) << model->GetName();
    ASSERT_FALSE(model->GetCollisionModel()->volumes.empty()) << model->GetName();
    for (const auto& volume : model->GetCollisionModel()->volumes) {
      EXPECT_TRUE(densities.contains(volume->materialPath)) << model->GetName() << " " << volume->materialPath;
      EXPECT_GT(volume->GetVolume(), 0.0f) << model->GetName();
    }
  }
}

TEST(WorldThings, LooseThingsCanBeCarriedAndFixedOnesCannot) {
  const auto things = ThingsByName();
  const float capacity = ShippedCarryCapacity();
  ASSERT_GT(capacity, 0.0f);
  const std::map<std::string, bool> carried = {
      {"Stone", true},      {"stick", true},       {"Dirt", true},           {"log", true},
      {"coal_lump", true},  {"iron_ore_lump", true}, {"limestone_block", true}, {"basket", true},
      {"clay_pot", true},   {"StoneNode", false},  {"fire_pit", false},      {"campfire", false},
  };
  for (const auto& [name, light] : carried) {
    const double mass = MassOf(*things.at(name));
    EXPECT_GT(mass, 0.1) << name;
    // One comparison serves both kinds: the mass must fit exactly when the table says so. A mass
    // equal to the capacity still counts as carriable.
    EXPECT_EQ(mass <= capacity, light) << name << " weighs " << mass;
  }
}

// Front faces turn clockwise seen from outside, as the game draws them, and
// the corners' normals point out of the face.
TEST(WorldThings, FacesAreWoundAsTheGameDrawsThem) {
  for (const auto& model : asset_writer::WorldThingModels()) {
    for (const auto& mesh : model->GetLodGroups().at(0).GetMeshes()) {
      for (const auto& part : mesh.GetParts()) {
        ASSERT_EQ(part->indices.size() % 3, 0u);
        // The check above guarantees whole triangles, so i + 1 and i + 2 stay within the indices.
        for (std::size_t i = 0; i < part->indices.size(); i += 3) {
          const MeshVertex& a = part->vertices.at(part->indices[i]);
          const MeshVertex& b = part->vertices.at(part->indices[i + 1]);
          const MeshVertex& c = part->vertices.at(part->indices[i + 2]);
          // For a = (0,0,0), b = (0,1,0), c = (1,0,0), clockwise seen from +z, the cross product
          // is (0,0,-1). With the normal (0,0,1) the dot product is -1, which passes. A triangle
          // without area gives 0 and fails.
          const float3 turning = platform::math::Cross(b.position - a.position, c.position - a.position);
          EXPECT_LT(platform::math::Dot(turning, a.normal), 0.0f) << model->GetName() << " triangle " << i / 3;
        }
      }
    }
  }
}

TEST(WorldThings, TheFirePitTakesAStickItemAndBecomesTheCampfire) {
  test_support::ScratchFolder scratch;
  asset_writer::WriteSampleAssets(scratch.path);
  AssetEntityManager assets(scratch.path);
  std::shared_ptr<Entity> pit, stick, campfire;
  ASSERT_TRUE(assets.FindByPath(asset_writer::kFirePit, pit));
  ASSERT_TRUE(assets.FindByPath(asset_writer::kStick, stick));
  ASSERT_TRUE(assets.FindByPath(asset_writer::kCampfire, campfire));
  const auto construct = pit->GetComponent<Construct>(std::string(Construct::kName));
  ASSERT_TRUE(construct);
  ASSERT_EQ(construct->requisites.size(), 1u);
  // Requisite and successor are held as entity ids, so they are compared with the ids of the
  // entities found by path in the same folder.
  EXPECT_EQ(construct->requisites[0].item, static_cast<std::uint32_t>(stick->GetId()));
  EXPECT_EQ(construct->successor, static_cast<std::uint32_t>(campfire->GetId()));
  EXPECT_EQ(construct->successorType, 0);
  const auto item = stick->GetComponent<Item>(std::string(Item::kName));
  ASSERT_TRUE(item);
  EXPECT_EQ(item->name, "Stick");
  // The mass stored in the item must agree with that of the stick's collision volumes; the margin
  // covers rounding.
  EXPECT_NEAR(item->mass, MassOf(*ThingsByName().at("stick")), 1e-4);
  EXPECT_TRUE(campfire->GetComponent<ModelAsset>(std::string(ModelAsset::kName)));
  // The campfire ends the chain: it has a model to show but no further construction step.
  EXPECT_FALSE(campfire->GetComponent<Construct>(std::string(Construct::kName)));
}

}  // namespace
