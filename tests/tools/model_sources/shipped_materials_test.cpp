/*
 * Loads a scratch copy of the project's Assets folder through AssetManager and a
 * ZevModelConverter, then checks what the load left behind. One test reads the .mat files in the
 * copy and looks for the textures and shaders they name; the other asks the manager for a sample
 * model and inspects its mesh and material. Each test makes its own copy, so a load writes neither
 * into the project's data folder nor into the other test's files.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>

#include "assets/manager/asset_manager.h"
#include "geometry/material.h"
#include "tests/support/scratch_folder.h"
#include "tools/asset_writer/sample_assets.h"
#include "tools/converter/zev/zev_model_converter.h"

namespace {

namespace fs = std::filesystem;

// A material whose texture or shader file is missing makes every model that
// uses it fail to load, and with it the world that draws the model. The
// materials come from the shipped sources when the game's assets load.
TEST(ShippedMaterials, NameTexturesAndShadersThatShipBesideThem) {
  test_support::ScratchFolder scratch;
  const fs::path assets = scratch.path / "Assets";
  fs::copy(fs::path(PROJECT_DATA_DIR) / "Assets", assets, fs::copy_options::recursive);
  {
    // The inner scope destroys the manager before the folder is examined, so the checks below rest
    // on the files alone.
    AssetManager manager;
    auto converter = std::make_shared<ZevModelConverter>(assets);
    converter->SetDumpOutput({});
    manager.SetModelConverter(converter);
    manager.LoadGameAssets(assets);
  }
  int materials = 0;
  for (const auto& entry : fs::directory_iterator(assets)) {
    if (entry.path().extension() != ".mat") continue;
    ++materials;
    geometry::Material material("");
    std::ifstream in(entry.path(), std::ios::binary);
    material.Read(in);
    for (const std::string& texture : material.textures)
      EXPECT_TRUE(fs::is_regular_file(assets / texture)) << entry.path().filename() << " names " << texture;
    fs::path shader = assets / material.pixelShader;
    // The extension is replaced, not appended: a pixelShader of "a.x" is looked for as "a.frag".
    shader.replace_extension(".frag");
    EXPECT_TRUE(fs::is_regular_file(shader)) << entry.path().filename() << " names " << material.pixelShader;
  }
  // A set counts a material once however many models share it, which is what makes its size
  // comparable with the number of .mat files.
  std::set<std::string> named;
  for (const auto& model : asset_writer::SampleModels())
    for (const auto& [name, material] : model->GetMaterials()) named.insert(name);
  for (const auto& material : asset_writer::PlantMaterials()) named.insert(material->name);
  EXPECT_EQ(materials, static_cast<int>(named.size()));
}

}  // namespace

namespace {

TEST(ShippedAssets, TheGameFindsTheSampleRockWithItsMaterial) {
  test_support::ScratchFolder scratch;
  std::filesystem::copy(std::filesystem::path(PROJECT_DATA_DIR) / "Assets", scratch.path / "Assets",
                        std::filesystem::copy_options::recursive);
  AssetManager manager;
  auto converter = std::make_shared<ZevModelConverter>(scratch.path / "Assets");
  converter->SetDumpOutput({});
  manager.SetModelConverter(converter);
  manager.LoadGameAssets(scratch.path / "Assets");
  auto rock = manager.GetModelByName("rock", AssetManager::kGameSource);
  ASSERT_NE(rock, nullptr);
  EXPECT_EQ(rock->GetLodGroups()[0].GetMeshes()[0].GetParts()[0]->vertices.size(), 3u);
  // at() throws for an absent key, so this line covers both a missing "stone" and one stored as a
  // null pointer.
  ASSERT_NE(rock->GetMaterials().at("stone"), nullptr);
  EXPECT_EQ(rock->GetMaterials().at("stone")->diffuseColor[0], 0.5f);
}

}  // namespace
