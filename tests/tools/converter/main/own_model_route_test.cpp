// The README's road of one's own model into the game, run as its lines say:
// zevconvert writes the model as a .zev into data/Assets/Models,
// scripts/run.sh copies data/ into the game's folder, and the game's
// start-up converts every source there. What the start-up makes of a file
// is what model_converter makes of it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <sys/wait.h>
#include <vector>

#include "assets/manager/asset_manager.h"
#include "geometry/cmf.h"
#include "geometry/material.h"
#include "tests/support/scratch_folder.h"
#include "tools/converter/zev/zev_model_converter.h"
#include "world/asset_entity_manager.h"

namespace fs = std::filesystem;

namespace own_model_route {

const fs::path kTestsFolder = fs::path(TEST_SOURCE_DIR) / "../../..";

struct ProgramRun {
  int exitCode = -1;
  std::string err;
};

ProgramRun RunProgram(const test_support::ScratchFolder& scratch, const std::string& program, const fs::path& source,
               const fs::path& target) {
  const fs::path err = scratch / "stderr.txt";
  const std::string command = "'" + program + "' '" + source.string() + "' '" + target.string() + "' >/dev/null 2>'" +
                              err.string() + "'";
  const int status = std::system(command.c_str());
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, test_support::ReadFileBytes(err)};
}

// The game's files of one model in an asset folder, by their path in it:
// the model, its materials and the texture files those name.
std::map<std::string, std::string> ModelFiles(const fs::path& assets, const std::string& name) {
  std::map<std::string, std::string> files;
  const fs::path model = assets / (name + ".cmf");
  if (!fs::exists(model)) return files;
  files[name + ".cmf"] = test_support::ReadFileBytes(model);
  geometry::CMF read("");
  std::ifstream in(model, std::ios::binary);
  read.Read(in);
  std::set<std::string> materials;
  for (const auto& group : read.GetLodGroups())
    for (const auto& mesh : group.GetMeshes())
      for (const auto& part : mesh.GetParts()) materials.insert(part->materialName);
  for (const std::string& material : materials) {
    const fs::path file = assets / (material + ".mat");
    if (!fs::exists(file)) continue;
    files[material + ".mat"] = test_support::ReadFileBytes(file);
    geometry::Material loaded("");
    std::ifstream materialIn(file, std::ios::binary);
    loaded.Read(materialIn);
    for (const std::string& texture : loaded.textures) files[texture] = test_support::ReadFileBytes(assets / texture);
  }
  return files;
}

// A repository's data folder and a game folder made from it as
// scripts/run.sh does; the game's asset set loaded as its start-up does.
class OwnModelRoute : public ::testing::Test {
 protected:
  void SetUp() override { fs::create_directories(data / "Assets" / "Models"); }

  // zevconvert <source> data/Assets/Models/<name>.zev
  void ConvertIntoData(const fs::path& source, const std::string& name) {
    const ProgramRun run = RunProgram(scratch, ZEVCONVERT_BINARY, source, data / "Assets" / "Models" / (name + ".zev"));
    ASSERT_EQ(run.exitCode, 0) << run.err;
  }

  void StartTheGame(AssetManager& manager) {
    fs::copy(data, home, fs::copy_options::recursive);
    manager.SetModelConverter(std::make_shared<ZevModelConverter>(home / "Assets"));
    manager.LoadGameAssets(home / "Assets");
  }

  test_support::ScratchFolder scratch;
  const fs::path data = scratch / "repository" / "data";
  const fs::path home = scratch / "game";
  const fs::path preview = scratch / "preview";
};

TEST_F(OwnModelRoute, ATexturedObjArrivesWithItsTexturesInsideTheGamesAssetFolder) {
  // The model as a user downloads it: the OBJ, its MTL and the textures beside them.
  const fs::path downloads = scratch / "downloads";
  fs::create_directories(downloads);
  const std::vector<std::string> textures{"SpiderTex.jpg", "drkwood2.jpg", "engineflare1.jpg", "wal67ar_small.jpg",
                                          "wal69ar_small.jpg"};
  for (const std::string& file : textures) fs::copy_file(kTestsFolder / "data/models/obj" / file, downloads / file);
  for (const char* file : {"spider.obj", "spider.mtl"})
    fs::copy_file(kTestsFolder / "data/models/obj" / file, downloads / file);
  ConvertIntoData(downloads / "spider.obj", "spider");

  AssetManager manager;
  StartTheGame(manager);
  EXPECT_EQ(manager.GetModelSourceProblems(), std::vector<std::string>{});
  ASSERT_NE(manager.GetModelByName("spider", AssetManager::kGameSource), nullptr);

  const fs::path assets = home / "Assets";
  const std::map<std::string, std::string> made = ModelFiles(assets, "spider");
  std::size_t materials = 0, named = 0;
  for (const auto& [path, bytes] : made) {
    if (path.ends_with(".mat")) {
      ++materials;
      geometry::Material material("");
      std::ifstream in(assets / path, std::ios::binary);
      material.Read(in);
      EXPECT_FALSE(material.textures.empty()) << path;
      for (const std::string& texture : material.textures) {
        ++named;
        // Inside the asset folder, holding the bytes of the texture of that name.
        EXPECT_FALSE(fs::path(texture).is_absolute()) << texture;
        EXPECT_EQ(fs::path(texture).lexically_normal().string().rfind("..", 0), std::string::npos) << texture;
        const std::string name = fs::path(texture).filename().string();
        EXPECT_NE(std::find(textures.begin(), textures.end(), name), textures.end()) << texture;
        EXPECT_EQ(made.at(texture), test_support::ReadFileBytes(downloads / name)) << texture;
      }
    }
  }
  EXPECT_EQ(materials, 4u);  // the four the spider's faces use
  EXPECT_EQ(named, 4u);

  // model_converter on the same file, as the README runs it, makes the same
  // files byte for byte.
  const ProgramRun converted = RunProgram(scratch, MODEL_CONVERTER_BINARY, data / "Assets" / "Models" / "spider.zev", preview);
  ASSERT_EQ(converted.exitCode, 0) << converted.err;
  const std::map<std::string, std::string> previewed = ModelFiles(preview, "spider");
  std::set<std::string> madeNames, previewedNames;
  for (const auto& [path, bytes] : made) madeNames.insert(path);
  for (const auto& [path, bytes] : previewed) previewedNames.insert(path);
  ASSERT_EQ(previewedNames, madeNames);
  for (const auto& [path, bytes] : made) EXPECT_TRUE(previewed.at(path) == bytes) << path << " differs";
}

TEST_F(OwnModelRoute, ADrawingWithoutAMeshIsRefusedByBothAndNamedOnTheGamesProblemLine) {
  ConvertIntoData(kTestsFolder / "data/models/dxf/columns_R2007.dxf", "columns");

  AssetManager manager;
  StartTheGame(manager);
  const std::vector<std::string> problems = manager.GetModelSourceProblems();
  ASSERT_EQ(problems.size(), 1u);
  EXPECT_EQ(problems[0], "model source columns.zev was not converted: " +
                             (home / "Assets" / "Models" / "columns.zev").string() + " holds no mesh and no material");
  EXPECT_FALSE(fs::exists(home / "Assets" / "columns.cmf"));
  std::shared_ptr<Entity> entity;
  EXPECT_FALSE(manager.GetGameEntityManager()->FindByPath("columns", entity));

  const ProgramRun converted = RunProgram(scratch, MODEL_CONVERTER_BINARY, data / "Assets" / "Models" / "columns.zev", preview);
  EXPECT_EQ(converted.exitCode, 1);
  EXPECT_EQ(converted.err, "model_converter: " + (data / "Assets" / "Models" / "columns.zev").string() +
                               " holds no mesh and no material\n");
  EXPECT_FALSE(fs::exists(preview));
}

// A texture found nowhere (the downloads were deleted after the conversion,
// and none lies beside the source) is named where the player looks.
TEST_F(OwnModelRoute, ATextureFoundNowhereIsNamedOnTheProblemLine) {
  const fs::path downloads = scratch / "downloads";
  fs::create_directories(downloads);
  for (const char* file : {"spider.obj", "spider.mtl", "SpiderTex.jpg"})
    fs::copy_file(kTestsFolder / "data/models/obj" / file, downloads / file);
  ConvertIntoData(downloads / "spider.obj", "spider");
  fs::remove_all(downloads);

  AssetManager manager;
  StartTheGame(manager);
  const std::vector<std::string> problems = manager.GetModelSourceProblems();
  std::size_t spiderTex = 0;
  for (const std::string& problem : problems) {
    EXPECT_EQ(problem.rfind("model source spider.zev: texture ", 0), 0u) << problem;
    EXPECT_NE(problem.find(" was not found at "), std::string::npos) << problem;
    EXPECT_NE(problem.find(": put it beside spider.zev in "), std::string::npos) << problem;
    spiderTex += problem.find("SpiderTex.jpg") != std::string::npos;
  }
  EXPECT_EQ(spiderTex, 1u);
  EXPECT_NE(manager.GetModelByName("spider", AssetManager::kGameSource), nullptr);
}

// The README's other place for textures: beside the .zev in
// data/Assets/Models, where they are found once their first place is gone.
TEST_F(OwnModelRoute, TexturesPutBesideTheSourceAreFoundThere) {
  const fs::path downloads = scratch / "downloads";
  fs::create_directories(downloads);
  for (const char* file : {"spider.obj", "spider.mtl", "SpiderTex.jpg", "drkwood2.jpg", "engineflare1.jpg",
                           "wal67ar_small.jpg", "wal69ar_small.jpg"})
    fs::copy_file(kTestsFolder / "data/models/obj" / file, downloads / file);
  ConvertIntoData(downloads / "spider.obj", "spider");
  for (const auto& entry : fs::directory_iterator(downloads))
    if (entry.path().extension() == ".jpg") fs::copy_file(entry.path(), data / "Assets" / "Models" / entry.path().filename());
  fs::remove_all(downloads);

  AssetManager manager;
  StartTheGame(manager);
  EXPECT_EQ(manager.GetModelSourceProblems(), std::vector<std::string>{});
  const fs::path assets = home / "Assets";
  std::size_t named = 0;
  for (const auto& [path, bytes] : ModelFiles(assets, "spider")) {
    if (!path.ends_with(".jpg")) continue;
    ++named;
    EXPECT_EQ(path.rfind("Models/", 0), 0u) << path;
    EXPECT_EQ(bytes, test_support::ReadFileBytes(kTestsFolder / "data/models/obj" / fs::path(path).filename()));
  }
  EXPECT_EQ(named, 4u);
}

}  // namespace own_model_route
