// The game converts every model source of its "Models" folder at start-up
// into one asset folder. A model's material named like one of the game's or
// like another model's never replaces it; the shipped sources give the same
// files, byte for byte, with or without a player's models beside them; what
// the game cannot use or convert is named for the player.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "assets/manager/asset_manager.h"
#include "geometry/cmf.h"
#include "geometry/material.h"
#include "tests/support/scratch_folder.h"
#include "tests/tools/converter/zev/converter_scene_support.h"
#include "tests/tools/converter/zev/game_start_up.h"
#include "tools/converter/zev/zev_model_converter.h"

namespace game_assets {

namespace fs = std::filesystem;

namespace {

// Three levels above TEST_SOURCE_DIR; the picture data/converter/bark.jpg is looked up from here.
const fs::path kTestsFolder = fs::path(TEST_SOURCE_DIR) / "../../..";
const fs::path kShippedModels = fs::path(PROJECT_DATA_DIR) / "Assets" / "Models";

// An asset folder with the game's own files (shaders, textures), no models.
void GameFiles(const fs::path& assets) {
  // Call this once per folder: copy_file without options throws when the target already exists.
  // StartUp calls it too, so a folder that goes through StartUp must not be filled here first.
  fs::create_directories(assets);
  for (const fs::directory_entry& entry : fs::directory_iterator(fs::path(PROJECT_DATA_DIR) / "Assets")) {
    // Subfolders are skipped, Models among them, so the sources to convert are put there by each
    // test.
    if (entry.is_regular_file()) fs::copy_file(entry.path(), assets / entry.path().filename());
  }
}

// The game's start-up over `assets`; its problems for the menu.
std::vector<std::string> StartUp(const fs::path& assets) {
  // The Models folder has to be filled before this call, as the conversion runs inside it.
  GameFiles(assets);
  return converter_test::StartUpProblems(assets);
}

// Every model and material file directly in the folder, by name.
std::map<std::string, std::string> ModelAndMaterialFiles(const fs::path& folder) {
  std::map<std::string, std::string> files;
  for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
    const std::string extension = entry.path().extension().string();
    if (extension == ".cmf" || extension == ".mat") {
      // Keying by file name makes two folders comparable with ==, whatever order the directory
      // iterator gives, and a missing, extra or changed file each makes the maps differ.
      files[entry.path().filename().string()] = test_support::ReadFileBytes(entry.path());
    }
  }
  return files;
}

geometry::CMF ReadModel(const fs::path& file) {
  geometry::CMF model("");
  std::ifstream in(file, std::ios::binary);
  model.Read(in);
  return model;
}

geometry::Material ReadMaterial(const fs::path& file) {
  geometry::Material material("");
  std::ifstream in(file, std::ios::binary);
  material.Read(in);
  return material;
}

std::string OnlyPartMaterial(const fs::path& file) {
  const geometry::CMF model = ReadModel(file);
  // The at() calls throw when a group, mesh or part is missing, so an empty model fails the test
  // instead of reading past the end. Later parts are not looked at.
  return model.GetLodGroups().at(0).GetMeshes().at(0).GetParts().at(0)->materialName;
}

TEST(GameAssets, OwnModelsLeaveTheShippedFilesAsTheyAreAndKeepTheirOwnMaterials) {
  test_support::ScratchFolder scratch;
  GameFiles(scratch / "alone");
  fs::copy(kShippedModels, scratch / "alone" / "Models");
  // Each shipped source converted and written on its own, as the start-up
  // wrote them one after another before material names were separated.
  for (const fs::directory_entry& source : fs::directory_iterator(scratch / "alone" / "Models")) {
    if (source.path().extension() != ".zev") continue;
    // A new converter for each source, so that nothing kept from one source can reach the names or
    // files of the next.
    ZevModelConverter converter(scratch / "alone");
    converter.SetDumpOutput({});
    // No entity manager is passed, as only the model's files are compared.
    const std::shared_ptr<geometry::CMF> model = converter.ImportZev(source.path(), nullptr);
    converter.WriteConvertedModel(*model, scratch / "alone");
  }
  const std::map<std::string, std::string> alone = ModelAndMaterialFiles(scratch / "alone");
  // The chair and the anvil below take these two names. If the shipped sources stopped giving
  // them, there would be no clash left to test, so the test stops here.
  ASSERT_EQ(alone.count("wood.mat"), 1u);
  ASSERT_EQ(alone.count("stone.mat"), 1u);

  fs::create_directories(scratch / "shipped");
  fs::copy(kShippedModels, scratch / "shipped" / "Models");
  EXPECT_EQ(StartUp(scratch / "shipped"), std::vector<std::string>{});
  // The whole maps are compared, so a shipped material that got a model's name in front would fail
  // here as well as one with other bytes.
  EXPECT_EQ(ModelAndMaterialFiles(scratch / "shipped"), alone);

  // A chair whose textured material is named like the trees' "wood", one
  // whose material is named like the shipped rock's "stone", and two spiders
  // naming their different materials alike.
  const fs::path own = scratch / "own" / "Models";
  fs::create_directories(own);
  // The target folder exists already, so the sources land directly in it, beside the player's
  // models added below.
  fs::copy(kShippedModels, own);
  fs::create_directories(scratch / "elsewhere");
  // The picture lies outside the asset folder, so the chair can only use it if the conversion
  // brings it in.
  fs::copy_file(kTestsFolder / "data/converter/bark.jpg", scratch / "elsewhere" / "bark.jpg");
  ASSERT_TRUE(converter_test::WriteTexturedQuad((own / "chair.zev").string(), "wood", ZevDouble3(0.9, 0.1, 0.1),
                                                (scratch / "elsewhere" / "bark.jpg").string()));
  ASSERT_TRUE(converter_test::WriteTexturedQuad((own / "anvil.zev").string(), "stone", ZevDouble3(0.2, 0.2, 0.2), ""));
  ASSERT_TRUE(converter_test::WriteTexturedQuad((own / "spider.zev").string(), "BeinTex", ZevDouble3(0, 1, 0), ""));
  ASSERT_TRUE(converter_test::WriteTexturedQuad((own / "spider2.zev").string(), "BeinTex", ZevDouble3(0, 0, 1), ""));
  EXPECT_EQ(StartUp(scratch / "own"), std::vector<std::string>{});

  const std::map<std::string, std::string> after = ModelAndMaterialFiles(scratch / "own");
  for (const auto& [name, bytes] : alone) {
    // Only the shipped names are walked through, because this folder rightly holds more files:
    // those of the four added models.
    ASSERT_EQ(after.count(name), 1u) << name;
    EXPECT_EQ(after.at(name), bytes) << name;
  }
  // Neither spider may keep the bare name, since one green and one blue material cannot share a
  // file. Both get their source's name in front.
  EXPECT_EQ(after.count("BeinTex.mat"), 0u);

  struct Own {
    const char* model;
    const char* material;
    float red, green, blue;
  };
  // The separated name is the source's name, a dot and the material's own name: "wood" in
  // chair.zev becomes "chair.wood", written to chair.wood.mat.
  for (const Own& expected : {Own{"chair", "chair.wood", 0.9f, 0.1f, 0.1f}, Own{"anvil", "anvil.stone", 0.2f, 0.2f, 0.2f},
                              Own{"spider", "spider.BeinTex", 0, 1, 0}, Own{"spider2", "spider2.BeinTex", 0, 0, 1}}) {
    SCOPED_TRACE(expected.model);
    // The name must agree in three places: the mesh part that refers to it, the .mat file's name
    // and the name stored inside that file.
    EXPECT_EQ(OnlyPartMaterial(scratch / "own" / (std::string(expected.model) + ".cmf")), expected.material);
    const geometry::Material material = ReadMaterial(scratch / "own" / (std::string(expected.material) + ".mat"));
    EXPECT_EQ(material.name, expected.material);
    EXPECT_EQ(material.diffuseColor, (std::array<float, 3>{expected.red, expected.green, expected.blue}));
  }
  const geometry::Material chair = ReadMaterial(scratch / "own" / "chair.wood.mat");
  // The path is relative to the asset folder and has a subfolder named after the model, so the
  // lookup below joins it to the folder again.
  ASSERT_EQ(chair.textures, std::vector<std::string>{"Textures/chair/bark.jpg"});
  EXPECT_EQ(test_support::ReadFileBytes(scratch / "own" / chair.textures[0]),
            test_support::ReadFileBytes(kTestsFolder / "data/converter/bark.jpg"));
}

// Two polygons of one mesh, each of its own material.
bool WriteTwoMaterialMesh(const std::string& path) {
  // Four corners of a unit square, split into two triangles that share the edge from corner 1 to
  // corner 2.
  converter_test::TestScene test;
  ZevMesh* mesh = test.AddMesh(test.Root(), "box", {{0, 0, 0, 1}, {1, 0, 0, 1}, {0, 1, 0, 1}, {1, 1, 0, 1}},
                               {{0, 1, 2}, {1, 3, 2}});
  ZevNode* node = mesh->GetNode(0);
  // The order of these two calls sets the indices used below: white is 0 and red is 1.
  node->AddMaterial(ZevSurfaceLambert::Create(test.scene, "white"));
  node->AddMaterial(ZevSurfaceLambert::Create(test.scene, "red"));
  mesh->CreateLayer();
  ZevLayerElementMaterial* element = ZevLayerElementMaterial::Create(mesh, "");
  // With these two modes the index array holds one entry per polygon, each pointing into the
  // node's materials. The entries 0 and 1 make the first triangle white and the second red.
  element->SetMappingMode(ZevLayerElement::ByPolygon);
  element->SetReferenceMode(ZevLayerElement::IndexToDirect);
  element->GetIndexArray().Add(0);
  element->GetIndexArray().Add(1);
  mesh->GetLayer(0)->SetMaterials(element);
  return test.Save(path);
}

TEST(GameAssets, WhatTheGameCannotUseOrConvertIsNamedInThePlayersWordsAndTheRestLoads) {
  test_support::ScratchFolder scratch;
  const fs::path models = scratch / "Assets" / "Models";
  fs::create_directories(models);
  // The one source without a fault; it must load although its neighbours have problems.
  fs::copy_file(kShippedModels / "rock.zev", models / "rock.zev");
  std::ofstream(scratch / "notapicture.jpg") << "these are not the bytes of a picture\n";
  ASSERT_TRUE(converter_test::WriteTexturedQuad((models / "crate.zev").string(), "crate", ZevDouble3(1, 1, 1),
                                                (scratch / "notapicture.jpg").string()));
  ASSERT_TRUE(WriteTwoMaterialMesh((models / "cornell.zev").string()));
  // Saved outside Models, so that only the cut copy is converted and the whole one adds no model
  // of its own.
  ASSERT_TRUE(converter_test::WriteTexturedQuad((scratch / "whole.zev").string(), "plank", ZevDouble3(1, 1, 1), ""));
  const std::string whole = test_support::ReadFileBytes(scratch / "whole.zev");
  std::ofstream(models / "broken.zev", std::ios::binary) << whole.substr(0, whole.size() / 2);

  const std::vector<std::string> problems = StartUp(scratch / "Assets");
  // Three of the four sources have a problem, and the list is in order of file name: broken,
  // cornell, crate. The checks by index below rely on that.
  ASSERT_EQ(problems.size(), 3u) << ::testing::PrintToString(problems);
  // rfind with position 0 can only match at the start, so a result of 0 means the text begins with
  // these words.
  EXPECT_EQ(problems[0].rfind("model source broken.zev was not converted: ", 0), 0u) << problems[0];
  // The importer's own call names are for developers and must not reach the menu.
  EXPECT_EQ(problems[0].find("ZevImporter"), std::string::npos) << problems[0];
  EXPECT_EQ(problems[0].find("Call to"), std::string::npos) << problems[0];
  EXPECT_EQ(problems[1],
            "model source cornell.zev: Mesh \"box\" uses 2 materials; all its polygons take the first polygon's "
            "material \"white\"");
  EXPECT_EQ(problems[2].rfind("model source crate.zev: the texture Textures/crate/notapicture.jpg of material crate "
                              "cannot be used (",
                              0),
            0u)
      << problems[2];
  EXPECT_NE(problems[2].find("); the material is drawn without it"), std::string::npos) << problems[2];
  // A second material or an unusable texture is reported but does not stop the model, so cornell
  // and crate are written too. Only the unreadable source gives no file.
  for (const char* written : {"rock.cmf", "crate.cmf", "crate.mat", "cornell.cmf"}) {
    EXPECT_TRUE(fs::exists(scratch / "Assets" / written)) << written;
  }
  EXPECT_FALSE(fs::exists(scratch / "Assets" / "broken.cmf"));
}

}  // namespace

}  // namespace game_assets
