/*
 * Writes the sample assets into a scratch folder and reads them back, through the model and
 * material readers for single files and through the entity manager for entities. The tests cover
 * the shape of single models, the materials they name, their collision volumes, and a second write
 * into the same folder. The last test compares a fresh write with the shipped asset folder in both
 * directions. Each test that needs files makes its own scratch folder, so none depends on what
 * another wrote.
 */
#include "tools/asset_writer/sample_assets.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>

#include "assets/asset_components.h"
#include "tests/support/scratch_folder.h"
#include "tools/asset_writer/world_things.h"
#include "world/asset_entity_manager.h"

namespace {

TEST(SampleAssets, RockIs284BytesAndReadsBackEqual) {
  test_support::ScratchFolder scratch;
  asset_writer::WriteSampleAssets(scratch.path);
  const std::string bytes = test_support::ReadFileBytes(scratch.path / "rock.cmf");
  // Checked with ASSERT because back() on an empty string is undefined, so the test must stop here
  // if nothing was read.
  ASSERT_EQ(bytes.size(), 284u);
  EXPECT_EQ(bytes.back(), '\0');

  // Starts with an empty name, so the "rock" expected below can only have come from the file.
  geometry::CMF read("");
  std::ifstream in(scratch.path / "rock.cmf", std::ios::binary);
  read.Read(in);
  EXPECT_EQ(read.GetName(), "rock");
  ASSERT_EQ(read.GetLodGroups().size(), 1u);
  EXPECT_EQ(read.GetLodGroups()[0].GetThreshold(), 10.0f);
  const auto& part = *read.GetLodGroups()[0].GetMeshes().at(0).GetParts().at(0);
  EXPECT_EQ(part.materialName, "stone");
  EXPECT_EQ(part.vertices.size(), 3u);
  EXPECT_EQ(part.indices, (std::vector<std::uint16_t>{0, 1, 2}));
  const auto rock = asset_writer::MakeRock();
  // Compares with a freshly built rock, so each vertex must survive writing and reading without
  // any rounding.
  EXPECT_EQ(part.vertices, rock->GetLodGroups()[0].GetMeshes()[0].GetParts()[0]->vertices);

  // The name given here differs from the expected one, which shows that reading replaces it.
  geometry::Material stone("material");
  std::ifstream mat(scratch.path / "stone.mat", std::ios::binary);
  stone.Read(mat);
  EXPECT_EQ(stone.name, "stone");
}

TEST(SampleAssets, TheOceanIsOneFlatWaterSquareAroundTheOrigin) {
  const auto ocean = asset_writer::MakeOcean();
  EXPECT_EQ(ocean->GetName(), "ocean");
  EXPECT_FALSE(ocean->GetFlag());
  ASSERT_EQ(ocean->GetLodGroups().size(), 1u);
  const auto& part = *ocean->GetLodGroups()[0].GetMeshes().at(0).GetParts().at(0);
  EXPECT_EQ(part.materialName, "water");
  // With height 0 and both other coordinates at exactly 2048 or -2048, a vertex can only be a
  // corner of a square 4096 on a side, centred on the origin.
  for (const MeshVertex& vertex : part.vertices) {
    EXPECT_EQ(vertex.position.y, 0.0f);
    EXPECT_EQ(std::abs(vertex.position.x), 2048.0f);
    EXPECT_EQ(std::abs(vertex.position.z), 2048.0f);
  }
  EXPECT_EQ(ocean->GetMaterials().at("water")->pixelShader, "Phong.cso");
}

TEST(SampleAssets, WritingTwiceKeepsOneEntityPerModelAndRecord) {
  test_support::ScratchFolder scratch;
  asset_writer::WriteSampleAssets(scratch.path);
  // The second write finds the first one's files in place; it has to reuse their entities, or the
  // counts below would double.
  asset_writer::WriteSampleAssets(scratch.path);
  AssetEntityManager assets(scratch.path);
  auto models = assets.GetEntitiesWithComponent(std::string(ModelAsset::kName));
  std::set<std::string> expected;
  for (const auto& model : asset_writer::SampleModels()) expected.insert(model->GetName());
  // The count is compared as well as the names: a set folds equal paths together, so two entities
  // for one model would not show in the paths alone.
  ASSERT_EQ(models.size(), expected.size());
  std::set<std::string> paths;
  for (const auto& model : models) paths.insert(model->GetComponent<PathID>(std::string(PathID::kName))->path);
  EXPECT_EQ(paths, expected);
  // One material entity is expected beyond those in the records.
  EXPECT_EQ(assets.GetEntitiesWithComponent(std::string(MaterialAsset::kName)).size(),
            1u + asset_writer::MaterialRecords().size());
  EXPECT_EQ(assets.GetEntitiesWithComponent(std::string(Item::kName)).size(), asset_writer::ItemRecords().size());
  EXPECT_EQ(assets.GetEntitiesWithComponent(std::string(Construct::kName)).size(), 1u);
}

// The player system makes the player from "sphere" (drawn and collided) and
// marks its aim with "poly_plane"; without them a new world has no player.
TEST(SampleAssets, ThePlayersSphereReadsBackWithItsCollisionVolume) {
  test_support::ScratchFolder scratch;
  asset_writer::WriteSampleAssets(scratch.path);
  for (const char* name : {"sphere", "poly_plane"}) {
    geometry::CMF read("");
    std::ifstream in(scratch.path / (std::string(name) + ".cmf"), std::ios::binary);
    read.Read(in);
    EXPECT_EQ(read.GetName(), name);
    ASSERT_EQ(read.GetLodGroups().size(), 1u) << name;
    const auto& part = *read.GetLodGroups()[0].GetMeshes().at(0).GetParts().at(0);
    // Without this, a part with no indices would pass the loop below with nothing checked.
    ASSERT_FALSE(part.indices.empty()) << name;
    // Indices count from 0, so one equal to the vertex count already points past the end.
    for (std::uint16_t index : part.indices) EXPECT_LT(index, part.vertices.size()) << name;
  }
  geometry::CMF sphere("");
  std::ifstream in(scratch.path / "sphere.cmf", std::ios::binary);
  sphere.Read(in);
  ASSERT_TRUE(sphere.GetCollisionModel());
  ASSERT_EQ(sphere.GetCollisionModel()->volumes.size(), 1u);
  for (const MeshVertex& vertex : sphere.GetLodGroups()[0].GetMeshes()[0].GetParts()[0]->vertices) {
    // The sphere's centre is 0.9 above the model's origin, so the height is shifted before
    // measuring. A vertex at (0, 1.4, 0) becomes (0, 0.5, 0), at distance 0.5; the sphere spans
    // heights 0.4 to 1.4.
    const float y = vertex.position.y - 0.9f;
    const float r = std::sqrt(vertex.position.x * vertex.position.x + y * y + vertex.position.z * vertex.position.z);
    EXPECT_NEAR(r, 0.5f, 1e-5f);
  }
}

// The tool a new world leaves by the spawn point: light enough to carry
// (the shipped carry capacity is 10), with a material that gives it a
// weight and a toughness, drawn and collided in the same place.
TEST(SampleAssets, ThePickaxeIsACarriableToolWithItsMaterial) {
  test_support::ScratchFolder scratch;
  asset_writer::WriteSampleAssets(scratch.path);
  geometry::CMF pickaxe("");
  std::ifstream in(scratch.path / "pickaxe.cmf", std::ios::binary);
  pickaxe.Read(in);
  EXPECT_EQ(pickaxe.GetName(), "pickaxe");
  ASSERT_TRUE(pickaxe.GetCollisionModel());
  const auto& volumes = pickaxe.GetCollisionModel()->volumes;
  ASSERT_EQ(volumes.size(), 2u);
  AssetEntityManager assets(scratch.path);
  std::shared_ptr<Entity> ash;
  // FindByPath fills in the entity, and the lines below dereference it, so a failed lookup must
  // end the test.
  ASSERT_TRUE(assets.FindByPath(asset_writer::kToolMaterial, ash));
  const auto material = ash->GetComponent<MaterialAsset>(std::string(MaterialAsset::kName));
  ASSERT_TRUE(material);
  EXPECT_GT(material->compressiveStrength + material->tensileStrength, 0);
  double mass = 0;
  // The mass is the sum over the volumes of volume times density. Both volumes have to name the
  // tool material, because its density is used for each of them.
  for (const auto& volume : volumes) {
    EXPECT_EQ(volume->materialPath, asset_writer::kToolMaterial);
    mass += volume->GetVolume() * material->density;
  }
  EXPECT_GT(mass, 1.0);
  EXPECT_LE(mass, 10.0);
  const auto bounds = pickaxe.GetCollisionModel()->GetBounds();
  ASSERT_EQ(pickaxe.GetLodGroups()[0].GetMeshes().size(), 2u);
  for (const auto& mesh : pickaxe.GetLodGroups()[0].GetMeshes()) {
    for (const auto& part : mesh.GetParts()) {
      for (const MeshVertex& vertex : part->vertices) {
        // The extents are half sizes measured from the centre: with centre 0 and extent 0.5, x may
        // run from -0.5 to 0.5. The small margin allows for float rounding. On each axis this
        // keeps what is drawn inside the box around the collision volumes.
        EXPECT_LE(std::fabs(vertex.position.x - bounds.center.x), bounds.extents.x + 1e-5f);
        EXPECT_LE(std::fabs(vertex.position.y - bounds.center.y), bounds.extents.y + 1e-5f);
        EXPECT_LE(std::fabs(vertex.position.z - bounds.center.z), bounds.extents.z + 1e-5f);
      }
    }
  }
}

TEST(SampleAssets, PlantMaterialsAreWrittenWithoutAModelFile) {
  test_support::ScratchFolder scratch;
  asset_writer::WriteSampleAssets(scratch.path);
  for (const char* name : {"wood", "leaves"}) {
    geometry::Material read("material");
    std::ifstream in(scratch.path / (std::string(name) + ".mat"), std::ios::binary);
    // Confirms that the file opened before reading from it, so a missing file is reported by its
    // name.
    ASSERT_TRUE(in) << name;
    read.Read(in);
    EXPECT_EQ(read.name, name);
  }
  // The materials are expected as .mat files alone, with no model file of this name beside them.
  EXPECT_FALSE(std::filesystem::exists(scratch.path / "plant_materials.cmf"));
}

}  // namespace

namespace {

// The shipped asset folder keeps the entities the writer gave the models;
// their files come from the model sources whenever the game's assets load.
TEST(SampleAssets, ShippedEntitiesAreTheWritersAndTheModelFilesAreNotShipped) {
  test_support::ScratchFolder scratch;
  asset_writer::WriteSampleAssets(scratch.path);
  const std::filesystem::path shipped = std::filesystem::path(PROJECT_DATA_DIR) / "Assets";
  std::set<std::string> written;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(scratch.path)) {
    if (!entry.is_regular_file()) continue;
    const auto extension = entry.path().extension();
    // Model and material files must be absent from the top of the shipped folder. They skip the
    // byte comparison and stay out of the written set.
    if (extension == ".cmf" || extension == ".mat") {
      EXPECT_FALSE(std::filesystem::exists(shipped / entry.path().filename())) << entry.path().filename();
      continue;
    }
    // The path relative to the scratch folder is also valid under the shipped one, so one name
    // serves both sides. The generic form uses forward slashes on every platform, which keeps the
    // lookups below consistent.
    const auto file = entry.path().lexically_relative(scratch.path);
    written.insert(file.generic_string());
    EXPECT_EQ(test_support::ReadFileBytes(shipped / file), test_support::ReadFileBytes(entry.path())) << file;
  }
  EXPECT_TRUE(written.contains("Next_Entity.txt"));
  // No entity of an earlier writing is left beside them.
  for (const char* folder : {"PathID", "ModelAsset", "MaterialAsset", "Item", "Construct"}) {
    // The loop above catches shipped files that are absent or differ; this one catches extra ones.
    // Paths are taken relative to the shipped folder so that they have the same form as those in
    // the set.
    for (const auto& entry : std::filesystem::directory_iterator(shipped / folder)) {
      EXPECT_TRUE(written.contains(entry.path().lexically_relative(shipped).generic_string())) << entry.path();
    }
  }
}

}  // namespace
