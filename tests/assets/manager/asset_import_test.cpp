/*
 * Checks how models enter the asset manager: by the import of source files at load, and by
 * AddModel from code. During LoadGameAssets the manager hands the sources in the Models folder to
 * its converter, which registers an entity and returns the model; the manager then has it written
 * as a .cmf file. A fake converter makes this predictable without real source files. The AddModel
 * tests use a game folder and a world folder side by side, and start further managers or load
 * other worlds to see what really reached the disk.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <stdexcept>
#include <vector>

#include "assets/asset_components.h"
#include "assets/manager/asset_manager.h"
#include "tests/assets/manager/asset_test_support.h"
#include "tools/converter/model_converter.h"
#include "world/asset_entity_manager.h"

namespace {

using asset_test::Model;

// Converts by file name, as the real converter does: a model named after
// the file's stem, registered in the set unless its path is there. A source
// named "bad" fails.
class FakeConverter : public ModelConverter {
 public:
  // The file is noted before the failure, so a failing source still counts as tried. The throw
  // comes before any entity is created, so such a source uses up no id. FindByPath keeps a second
  // start from registering the same name twice.
  std::shared_ptr<geometry::CMF> ImportZev(const std::filesystem::path& file, AssetEntityManager* assets) override {
    imported.push_back(file.filename().string());
    const std::string name = file.stem().string();
    if (name == "bad") throw std::runtime_error("Call to ZevImporter::Initialize() failed. Error returned: bad");
    std::shared_ptr<Entity> entity;
    if (!assets->FindByPath(name, entity)) {
      entity = assets->CreateEntity();
      entity->AdoptComponent(new ModelAsset(1, 1, ""));
      entity->AdoptComponent(new PathID(name));
    }
    return Model(name);
  }
  // A source named "dusty" converts without one of its textures.
  std::vector<std::string> TakeConversionNotes(const std::string& modelName) override {
    // The fake reads no textures; it returns a fixed note for this one model, which the import
    // test expects again in its problem list.
    if (modelName != "dusty") return {};
    return {"texture dusty.png of dusty was not found at dusty.png: put it beside dusty.zev in Models/"};
  }
  // Notes the name, then lets the base class write, so the .cmf files the tests look for really
  // appear.
  void WriteConvertedModel(const geometry::CMF& model, const std::filesystem::path& folder) override {
    written.push_back(model.GetName());
    ModelConverter::WriteConvertedModel(model, folder);
  }
  // File names with their extension, in the order the import asked for them, failures included.
  std::vector<std::string> imported;
  // Model names, without an extension; a source that failed to convert does not get here.
  std::vector<std::string> written;
};

// Each test fills its own scratch folder and may start several managers over it, so whatever one
// start hands to the next goes through the files.
class AssetImportTest : public ::testing::Test {
 protected:
  // The text in the files does not matter, since the fake goes by the name alone.
  void AddSources(std::initializer_list<const char*> names) {
    std::filesystem::create_directories(scratch.path / "Models");
    for (const char* name : names) std::ofstream(scratch.path / "Models" / name) << "source";
  }
  // A fresh manager over the folder, as at a start of the game.
  std::vector<std::string> Start(AssetManager& manager) {
    auto converter = std::make_shared<FakeConverter>();
    // The converter has to be in place before the load, because the load runs the import.
    manager.SetModelConverter(converter);
    manager.LoadGameAssets(scratch.path);
    return converter->imported;
  }
  // Reads the ids from the file names: 12.dat gives 12. The PathID folder must exist, or the
  // directory iterator throws.
  std::set<int> StoredPathIds() const {
    std::set<int> ids;
    for (const auto& entry : std::filesystem::directory_iterator(scratch.path / "PathID")) {
      ids.insert(std::stoi(entry.path().stem().string()));
    }
    return ids;
  }

  test_support::ScratchFolder scratch;
};

TEST_F(AssetImportTest, MaterialsFirstThenExactlyLowerOrUpperCaseSources) {
  // Of these sources three are taken. The extension in mixed case, the text file, the name without
  // an extension and the source in a subfolder are passed over.
  AddSources({"tree.zev", "Rock.ZEV", "bush.Zev", "materials.zev", "notes.txt", "noextension"});
  std::filesystem::create_directories(scratch.path / "Models" / "deeper");
  std::ofstream(scratch.path / "Models" / "deeper" / "inner.zev") << "source";
  AssetManager manager;
  std::vector<std::string> imported = Start(manager);

  ASSERT_EQ(imported.size(), 3u);
  EXPECT_EQ(imported[0], "materials.zev");
  // After the materials the order depends on how the file system lists the folder, so the rest is
  // compared without regard to order.
  EXPECT_EQ(std::multiset<std::string>(imported.begin() + 1, imported.end()),
            (std::multiset<std::string>{"tree.zev", "Rock.ZEV"}));
  EXPECT_TRUE(std::filesystem::exists(scratch.path / "tree.cmf"));
  EXPECT_TRUE(std::filesystem::exists(scratch.path / "Rock.cmf"));
  EXPECT_NE(manager.GetModelByName("tree", 0), nullptr);
}

TEST_F(AssetImportTest, SecondStartAddsNoEntitiesButRewritesTheFiles) {
  AddSources({"tree.zev", "Rock.ZEV"});
  {
    AssetManager first;
    Start(first);
  }
  EXPECT_EQ(StoredPathIds(), (std::set<int>{1, 2}));
  std::filesystem::remove(scratch.path / "tree.cmf");

  AssetManager second;
  // Both sources are converted again although their entities exist. The ids stay 1 and 2, the next
  // free one is 3, and the deleted tree.cmf is back.
  EXPECT_EQ(Start(second).size(), 2u);
  EXPECT_EQ(StoredPathIds(), (std::set<int>{1, 2}));
  EXPECT_EQ(second.GetGameEntityManager()->GetNextEntityId(), 3u);
  EXPECT_TRUE(std::filesystem::exists(scratch.path / "tree.cmf"));
}

TEST_F(AssetImportTest, AFailingSourceIsLoggedAndTheOthersAreConvertedAndSaved) {
  AddSources({"bad.zev", "tree.zev"});
  AssetManager manager;
  // Two were tried, and one was registered. The tree gets id 1 whichever source came first,
  // because the failing one takes no id.
  EXPECT_EQ(Start(manager).size(), 2u);
  EXPECT_TRUE(std::filesystem::exists(scratch.path / "tree.cmf"));
  EXPECT_EQ(StoredPathIds(), (std::set<int>{1}));
}

// What the player is shown at start: each source the import could not
// convert and each texture a conversion left out, of the last import only.
TEST_F(AssetImportTest, SourcesNotConvertedAndTexturesLeftOutAreTheLastImportsProblems) {
  AddSources({"bad.zev", "tree.zev", "dusty.zev"});
  AssetManager manager;
  auto converter = std::make_shared<FakeConverter>();
  manager.SetModelConverter(converter);
  manager.LoadGameAssets(scratch.path);
  const std::vector<std::string> problems = manager.GetModelSourceProblems();
  // A failed source is reported with the text of its exception, and a left-out texture with the
  // converter's note. Both lines start with the source's file name, so the player knows which file
  // is meant.
  EXPECT_EQ(std::multiset<std::string>(problems.begin(), problems.end()),
            (std::multiset<std::string>{
                "model source bad.zev was not converted: Call to ZevImporter::Initialize() failed. Error returned: bad",
                "model source dusty.zev: texture dusty.png of dusty was not found at dusty.png: put it beside dusty.zev "
                "in Models/"}));
  // The model that lost a texture is written all the same, through the converter.
  EXPECT_EQ(std::multiset<std::string>(converter->written.begin(), converter->written.end()),
            (std::multiset<std::string>{"tree", "dusty"}));
  EXPECT_TRUE(std::filesystem::exists(scratch.path / "dusty.cmf"));

  std::filesystem::remove(scratch.path / "Models" / "bad.zev");
  std::filesystem::remove(scratch.path / "Models" / "dusty.zev");
  // The same manager loads again without the two sources. The empty list shows that problems are
  // replaced on each import and do not pile up.
  manager.LoadGameAssets(scratch.path);
  EXPECT_EQ(manager.GetModelSourceProblems(), std::vector<std::string>{});
}

// A damaged record of the shipped models' measures is named once for the
// player; every source is converted all the same.
TEST_F(AssetImportTest, ADamagedRecordOfTheShippedModelsIsNamedOnceAndTheSourcesStillLoad) {
  AddSources({"tree.zev", "Rock.ZEV"});
  // The JSON breaks off inside an object, so it cannot be parsed.
  std::ofstream(scratch.path / "Models" / "shipped_models.json") << "{\"stick\": {\"longestSide\": 0.9,";
  AssetManager manager;
  EXPECT_EQ(Start(manager).size(), 2u);
  const std::vector<std::string> problems = manager.GetModelSourceProblems();
  // Two sources are converted but there is one problem, so the record is not reported again for
  // each model.
  ASSERT_EQ(problems.size(), 1u) << ::testing::PrintToString(problems);
  // rfind with position 0 matches at the start alone, so this tests the prefix. The parser's own
  // words between prefix and ending are left open.
  EXPECT_EQ(problems[0].rfind("model record shipped_models.json: line 1: ", 0), 0u) << problems[0];
  EXPECT_NE(problems[0].find(", so no model is weighed against a shipped one"), std::string::npos) << problems[0];
  EXPECT_TRUE(std::filesystem::exists(scratch.path / "tree.cmf"));
  EXPECT_TRUE(std::filesystem::exists(scratch.path / "Rock.cmf"));
}

// Without sources the load writes nothing, not even the file for the next id, so merely opening a
// folder leaves it as it was.
TEST_F(AssetImportTest, WithoutModelsFolderNothingIsConvertedOrSaved) {
  AssetManager manager;
  EXPECT_TRUE(Start(manager).empty());
  EXPECT_FALSE(std::filesystem::exists(scratch.path / "Next_Entity.txt"));
}

// No converter is set here, so the manager uses its own. The source yields neither a model file
// nor a stored entity.
TEST_F(AssetImportTest, UnconvertedSourcesAreOnlyLoggedByThePlainConverter) {
  AddSources({"tree.zev"});
  AssetManager manager;
  manager.LoadGameAssets(scratch.path);
  EXPECT_FALSE(std::filesystem::exists(scratch.path / "tree.cmf"));
  EXPECT_FALSE(std::filesystem::exists(scratch.path / "PathID"));
}

class AddModelTest : public ::testing::Test {
 protected:
  // Both sets are loaded because AddModel needs a world for the world source; the last check on
  // bad names shows the error without one.
  void SetUp() override {
    manager.LoadGameAssets(scratch.path / "Game");
    manager.LoadWorldAssets(scratch.path / "World");
  }
  test_support::ScratchFolder scratch;
  AssetManager manager;
};

TEST_F(AddModelTest, UnnamedModelIsNamedAfterItsNewId) {
  AssetEntityManager* world = manager.GetWorldEntityManager();
  // Sets the next id so that the name is known beforehand: id 12 gives the name "12", the file
  // 12.cmf and the path "12". The name is also set on the caller's model.
  world->SetNextEntityId(12);
  auto model = Model("");
  EXPECT_EQ(manager.AddModel(model, AssetManager::kWorldSource), 12);
  EXPECT_EQ(model->GetName(), "12");
  EXPECT_TRUE(std::filesystem::exists(scratch.path / "World" / "12.cmf"));
  std::shared_ptr<Entity> found;
  EXPECT_TRUE(world->FindByPath("12", found));
  EXPECT_EQ(found->GetId(), 12);
  // The caller's object, without reading the file.
  EXPECT_EQ(manager.GetModelById(12, AssetManager::kWorldSource), model);
}

// No save is called here, yet the path record and the material file exist right after AddModel.
// The second manager shows that they are enough to find and read the model.
TEST_F(AddModelTest, GameSetEntitiesAreSavedAtOnce) {
  auto model = Model("boulder");
  model->GetMaterials()["stone"] = std::make_shared<geometry::Material>("stone");
  const int id = manager.AddModel(model, AssetManager::kGameSource);
  EXPECT_TRUE(std::filesystem::exists(scratch.path / "Game" / "PathID" / (std::to_string(id) + ".dat")));
  EXPECT_TRUE(std::filesystem::exists(scratch.path / "Game" / "stone.mat"));
  AssetManager restarted;
  restarted.LoadGameAssets(scratch.path / "Game");
  auto read = restarted.GetModelByName("boulder", 0);
  ASSERT_NE(read, nullptr);
  // The level-of-detail group shows that the geometry came back from the file, not just the name.
  EXPECT_EQ(read->GetLodGroups().size(), 1u);
}

TEST_F(AddModelTest, BadNamesAndSourcesRegisterNothing) {
  const auto before = manager.GetWorldEntityManager()->GetNextEntityId();
  EXPECT_THROW(manager.AddModel(Model("../escape"), 1), std::invalid_argument);
  EXPECT_THROW(manager.AddModel(Model("a/b"), 1), std::invalid_argument);
  // The name is valid here; the source number 2 is what gets refused.
  EXPECT_THROW(manager.AddModel(Model("rock"), 2), std::invalid_argument);
  auto badMaterial = Model("rock");
  // The key "x" is harmless. The material's own name is what is checked, because its file is named
  // after it.
  badMaterial->GetMaterials()["x"] = std::make_shared<geometry::Material>("../x");
  EXPECT_THROW(manager.AddModel(badMaterial, 1), std::invalid_argument);
  std::shared_ptr<Entity> none;
  // The last refusal is due to a material, not to the model's name, so the entity and the file for
  // "rock" must be missing as well.
  EXPECT_FALSE(manager.GetWorldEntityManager()->FindByPath("rock", none));
  EXPECT_FALSE(std::filesystem::exists(scratch.path / "escape.cmf"));
  EXPECT_FALSE(std::filesystem::exists(scratch.path / "World" / "rock.cmf"));
  EXPECT_EQ(manager.GetWorldEntityManager()->GetNextEntityId(), before + 1);  // one id was handed out and freed

  manager.UnloadWorldAssets();
  // With no world loaded the error is a logic_error, not an invalid_argument: the arguments are
  // fine, but the call comes at the wrong time.
  EXPECT_THROW(manager.AddModel(Model("rock"), 1), std::logic_error);
}

TEST_F(AddModelTest, WorldModelsGoWithTheirWorld) {
  auto model = Model("tree");
  const int id = manager.AddModel(model, AssetManager::kWorldSource);
  manager.SaveWorldAssets();
  manager.UnloadWorldAssets();
  EXPECT_EQ(manager.GetWorldEntityManager(), nullptr);
  // An id lookup without a world returns null and does not throw.
  EXPECT_EQ(manager.GetModelById(id, 1), nullptr);

  // Another world hands out the same id for another model.
  manager.LoadWorldAssets(scratch.path / "Other");
  // The new world starts counting afresh, so bush gets the id that tree had. The lookups below
  // rely on that.
  manager.GetWorldEntityManager()->CreateAsset("bush");
  // The model file is written by hand so that the lookup by id has something to read.
  asset_test::WriteRecord(scratch.path / "Other" / "bush.cmf", *Model("bush"));
  // If models stayed cached by id beyond their world, this would return the tree.
  auto other = manager.GetModelById(id, 1);
  ASSERT_NE(other, nullptr);
  EXPECT_EQ(other->GetName(), "bush");

  // The first world's set was saved and loads again.
  manager.LoadWorldAssets(scratch.path / "World");
  auto again = manager.GetModelById(id, 1);
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(again->GetName(), "tree");
  // The caller still holds the first object, so a different pointer proves that the tree was read
  // from disk again.
  EXPECT_NE(again, model);
}

}  // namespace
