/*
 * Converts small model sources from a scratch folder and checks the model returned, the entity it
 * leaves in the asset manager, or the exception thrown. The fixture's tests write a source first
 * and then pass its path to ImportZev, so the reading of real files is part of what they check.
 * Where a conversion is refused, the manager is searched afterwards, because a failed source must
 * not leave an entity behind. Each test has its own folder and converter, and several conversions
 * in one test share that converter on purpose.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <limits>
#include <stdexcept>
#include <string>

#include "assets/asset_components.h"
#include "tests/support/damaged_duck.h"
#include "tests/support/scratch_folder.h"
#include "tests/tools/converter/zev/converter_scene_support.h"
#include "tools/converter/zev/zev_model_converter.h"
#include "world/asset_entity_manager.h"

namespace {

using converter_test::TestScene;

// Writes a scene of one triangle with a Lambert material named `material`.
void WriteTriangleScene(const std::filesystem::path& file, const std::string& material = "stone",
                        bool binary = true) {
  // The material is a parameter because its name is what some tests are about, such as one that
  // would leave the folder.
  TestScene test;
  ZevMesh* mesh = test.AddTriangle(test.Root(), "tri");
  TestScene::AddMaterial(mesh, ZevSurfaceLambert::Create(test.scene, material.c_str()));
  // A failed ASSERT leaves only this helper, not the test that called it, and it needs a function
  // that returns void.
  ASSERT_TRUE(test.Save(file.string(), binary));
}

// The test framework builds a new fixture for each test, so no file or converter state passes from
// one to another.
class ImportDriver : public testing::Test {
 protected:
  ImportDriver() : converter(scratch.path) { converter.SetDumpOutput({}); }

  std::shared_ptr<Entity> EntityAt(AssetEntityManager& assets, const std::string& path) {
    // Stays null when the lookup sets nothing; the tests read null as "no such entity".
    std::shared_ptr<Entity> entity;
    assets.FindByPath(path, entity);
    return entity;
  }

  // Must be declared before the converter: members are built in this order, and the converter's
  // constructor takes this folder's path.
  test_support::ScratchFolder scratch;
  ZevModelConverter converter;
};

TEST_F(ImportDriver, ASourceNamedWithSeveralExtensionsGivesTheModelItsPathAndFile) {
  WriteTriangleScene(scratch / "tree.lod.zev");
  AssetEntityManager assets(scratch.path / "Assets");
  std::shared_ptr<geometry::CMF> model = converter.ImportZev(scratch / "tree.lod.zev", &assets);
  ASSERT_NE(model, nullptr);
  EXPECT_EQ(model->GetName(), "tree");
  ASSERT_EQ(model->GetLodGroups().size(), 1u);
  EXPECT_EQ(model->GetLodGroups()[0].GetThreshold(), 0.0f);
  ASSERT_EQ(model->GetLodGroups()[0].GetMeshes().size(), 1u);
  const geometry::MeshPart& part = *model->GetLodGroups()[0].GetMeshes()[0].GetParts()[0];
  // The exact order is checked, not just the set of corners, because the reverse order would turn
  // the triangle to face the other way.
  EXPECT_EQ(part.indices, (std::vector<std::uint16_t>{2, 1, 0}));
  EXPECT_EQ(part.materialName, "stone");
  ASSERT_EQ(model->GetMaterials().count("stone"), 1u);

  std::shared_ptr<Entity> entity = EntityAt(assets, "tree");
  ASSERT_NE(entity, nullptr);
  std::shared_ptr<ModelAsset> asset = entity->GetComponent<ModelAsset>(ModelAsset::kName);
  ASSERT_NE(asset, nullptr);
  EXPECT_EQ(asset->lodSpacing, 1);
  EXPECT_EQ(asset->lodCount, 1);
  EXPECT_EQ(asset->effect, "");

  // The files take their names from the model and its material, not from the source: tree.lod.zev
  // gives tree.cmf, and the material gives stone.mat.
  ModelConverter::WriteModelFiles(*model, scratch.path / "Assets");
  EXPECT_TRUE(std::filesystem::exists(scratch.path / "Assets" / "tree.cmf"));
  EXPECT_TRUE(std::filesystem::exists(scratch.path / "Assets" / "stone.mat"));
}

TEST_F(ImportDriver, ConvertingTwiceAddsOneEntity) {
  WriteTriangleScene(scratch / "rock.zev", "stone", false);  // ASCII form
  AssetEntityManager assets(scratch.path / "Assets");
  converter.ImportZev(scratch / "rock.zev", &assets);
  std::shared_ptr<Entity> first = EntityAt(assets, "rock");
  converter.ImportZev(scratch / "rock.zev", &assets);
  // Compares pointers, so this must be the very same entity and not an equal one.
  EXPECT_EQ(EntityAt(assets, "rock"), first);
  std::shared_ptr<Entity> other = assets.CreateAsset("probe");
  // If the first rock has id 7, the probe must get 8; a second rock would have taken 8 and pushed
  // the probe to 9.
  EXPECT_EQ(other->GetId(), first->GetId() + 1);  // no id went to a second rock
}

TEST_F(ImportDriver, AMissingSourceIsConvertedFromErrorZevBesideIt) {
  // Only error.zev is written; the rock.zev asked for below does not exist.
  WriteTriangleScene(scratch / "error.zev", "warning");
  AssetEntityManager assets(scratch.path / "Assets");
  std::shared_ptr<geometry::CMF> model = converter.ImportZev(scratch / "rock.zev", &assets);
  ASSERT_NE(model, nullptr);
  // Model and entity carry the name of the file really read, so a search for "rock" finds nothing.
  EXPECT_EQ(model->GetName(), "error");
  EXPECT_NE(EntityAt(assets, "error"), nullptr);
  EXPECT_EQ(EntityAt(assets, "rock"), nullptr);
}

TEST_F(ImportDriver, AFileNoReaderTakesGivesTheInitializeMessageAndTheNextConversionRuns) {
  std::ofstream(scratch / "notes.zev") << "just some text\n";
  WriteTriangleScene(scratch / "rock.zev");
  AssetEntityManager assets(scratch.path / "Assets");
  try {
    converter.ImportZev(scratch / "notes.zev", &assets);
    FAIL() << "no exception";
  } catch (const std::runtime_error& error) {
    EXPECT_EQ(std::string(error.what()).rfind("Call to ZevImporter::Initialize() failed. Error returned: ", 0), 0u)
        << error.what();
  }
  EXPECT_EQ(EntityAt(assets, "notes"), nullptr);
  // The same converter is used again after the exception, so a failed start must not leave it
  // unable to read the next file.
  EXPECT_NE(converter.ImportZev(scratch / "rock.zev", &assets), nullptr);
}

TEST_F(ImportDriver, AFileThatFailsToImportGivesNoModelAndNoEntity) {
  WriteTriangleScene(scratch / "whole.zev");
  const std::string bytes = test_support::ReadFileBytes(scratch / "whole.zev");
  // Half of a valid file: its beginning is intact, but the data stops in the middle.
  std::ofstream(scratch / "cut.zev", std::ios::binary) << bytes.substr(0, bytes.size() / 2);
  AssetEntityManager assets(scratch.path / "Assets");
  try {
    converter.ImportZev(scratch / "cut.zev", &assets);
    FAIL() << "no exception";
  } catch (const std::runtime_error& error) {
    const std::string message = error.what();
    // A cut file may be noticed when it is opened or when it is read, so the message of either
    // step is accepted.
    EXPECT_TRUE(message.rfind("Call to ZevImporter::Import() failed. Error returned: ", 0) == 0 ||
                message.rfind("Call to ZevImporter::Initialize() failed. Error returned: ", 0) == 0)
        << message;
  }
  EXPECT_EQ(EntityAt(assets, "cut"), nullptr);
}

// A reader may go on past an error and report it in its status alone: a
// DXF polyface whose red face names a point it lacks still makes its red
// material, and the model would be that material without the mesh. Or in a
// file notification alone, its status at success: the duck whose index list
// holds a word that is no index would be half a duck.
TEST_F(ImportDriver, AReaderThatWentOnPastAnErrorGivesNoModelAndNoEntity) {
  // The polyface lists two points (flags 192), while its face (flags 128) asks for points 1, 2 and
  // 9. Colour number 62 with value 1 makes the face red.
  std::ofstream(scratch / "bowl.dxf")
      << "0\nSECTION\n2\nENTITIES\n0\nPOLYLINE\n8\n0\n70\n64\n"
         "0\nVERTEX\n10\n0\n20\n0\n30\n0\n70\n192\n0\nVERTEX\n10\n1\n20\n0\n30\n0\n70\n192\n"
         "0\nVERTEX\n62\n1\n70\n128\n71\n1\n72\n2\n73\n9\n0\nSEQEND\n0\nENDSEC\n0\nEOF\n";
  std::ofstream(scratch / "duck.dae", std::ios::binary)
      << test_support::DuckWithAWordThatIsNoIndex(std::filesystem::path(TEST_SOURCE_DIR) /
                                                  "../../../data/models/dae/duck.dae");
  const struct {
    const char* file;
    const char* model;
    std::string said;  // the status the message and the player's reason give
  } cases[] = {
      {"bowl.dxf", "bowl", "Index out of range"},
      {"duck.dae", "duck", test_support::kDuckNoIndexWords},
  };
  AssetEntityManager assets(scratch.path / "Assets");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    try {
      converter.ImportZev(scratch / c.file, &assets);
      // Unlike FAIL, this does not leave the test, so the second file is still tried after a
      // failure with the first.
      ADD_FAILURE() << "no exception";
    } catch (const UnreadableModelSource& error) {
      // The exception carries two texts: what() with the importer's call for developers, and
      // Reason() in the player's words. Both must go on with the reader's own status.
      EXPECT_EQ(std::string(error.what()).rfind("Call to ZevImporter::Import() failed. Error returned: " + c.said, 0),
                0u)
          << error.what();
      EXPECT_EQ(error.Reason().rfind("the file is damaged and cannot be read (" + c.said, 0), 0u) << error.Reason();
    }
    EXPECT_EQ(EntityAt(assets, c.model), nullptr);
  }
}

TEST_F(ImportDriver, BadNamesAreRefusedBeforeAnyEntityIsMade) {
  // Cut before its first dot, this name is empty. The content is no scene either, yet
  // invalid_argument is expected and not the runtime_error of an unreadable file, so the name must
  // be checked first.
  std::ofstream(scratch / ".zev") << "x";
  WriteTriangleScene(scratch / "ok.zev", "../escape");
  AssetEntityManager assets(scratch.path / "Assets");
  EXPECT_THROW(converter.ImportZev(scratch / ".zev", &assets), std::invalid_argument);
  // Here the source's name is fine and the material's is not. The material becomes a file name, so
  // "../" would lead out of the asset folder.
  EXPECT_THROW(converter.ImportZev(scratch / "ok.zev", &assets), std::invalid_argument);
  EXPECT_EQ(EntityAt(assets, "ok"), nullptr);
}

// A scene with nothing to write (empty, or nodes without any mesh, as a
// drawing of lines) is refused before its entity is made: written, it would
// be an empty model standing for the source without a word.
TEST_F(ImportDriver, ASceneWithoutMeshOrMaterialIsRefusedAndMakesNoEntity) {
  {
    TestScene test;
    ASSERT_TRUE(test.Save((scratch / "empty.zev").string()));
  }
  {
    TestScene test;
    // A node inside a node, neither with a mesh, so depth alone does not count as content.
    test.AddNode(test.AddNode(test.Root(), "group"), "marker");
    ASSERT_TRUE(test.Save((scratch / "nodes.zev").string()));
  }
  AssetEntityManager assets(scratch.path / "Assets");
  for (const char* name : {"empty", "nodes"}) {
    const std::filesystem::path file = scratch / (std::string(name) + ".zev");
    try {
      converter.ImportZev(file, &assets);
      ADD_FAILURE() << name << ": no exception";
    } catch (const std::runtime_error& error) {
      // The message gives the full path of the source, so the whole text can be compared.
      EXPECT_EQ(std::string(error.what()), file.string() + " holds no mesh and no material");
    }
    EXPECT_EQ(EntityAt(assets, name), nullptr) << name;
  }
}

// A source of shared materials alone ("materials.zev") gives its materials,
// with one empty group at threshold 0.
TEST_F(ImportDriver, ASceneOfMaterialsAloneGivesThemWithOneEmptyGroup) {
  {
    TestScene test;
    ZevSurfaceLambert::Create(test.scene, "bark");
    ASSERT_TRUE(test.Save((scratch / "materials.zev").string()));
  }
  // Conversion also works without an entity manager; the model is returned just the same.
  std::shared_ptr<geometry::CMF> model = converter.ImportZev(scratch / "materials.zev", nullptr);
  ASSERT_NE(model, nullptr);
  ASSERT_EQ(model->GetLodGroups().size(), 1u);
  EXPECT_EQ(model->GetLodGroups()[0].GetThreshold(), 0.0f);
  EXPECT_TRUE(model->GetLodGroups()[0].GetMeshes().empty());
  EXPECT_EQ(model->GetMaterials().count("bark"), 1u);
  EXPECT_EQ(model->GetCollisionModel(), nullptr);
}

TEST_F(ImportDriver, TheSceneDumpIsSentInOnePiece) {
  TestScene test;
  ZevNode* node = test.AddNode(test.Root(), "marker");
  node->LclTranslation.Set(ZevDouble3(1, 2.5, 0));
  ASSERT_TRUE(test.Save((scratch / "marker.zev").string()));
  std::vector<std::string> dumps;
  // The text arrives as a view that does not own its characters, so it is copied into a string to
  // outlive the call.
  converter.SetDumpOutput([&](std::string_view text) { dumps.emplace_back(text); });
  // Nothing to write, but what was read is dumped first.
  EXPECT_THROW(converter.ImportZev(scratch / "marker.zev", nullptr), std::runtime_error);
  // One call for the whole scene; a dump sent line by line would give more entries.
  ASSERT_EQ(dumps.size(), 1u);
  EXPECT_NE(dumps[0].find("Name : marker\nTranslation : (1,2.5,0)\n"), std::string::npos) << dumps[0];
}

TEST(StripExtensions, CutsTheFileNameBeforeItsFirstDot) {
  EXPECT_EQ(StripExtensions("a/b/tree.lod.zev"), "tree");
  EXPECT_EQ(StripExtensions("rock"), "rock");
  // Only the file name is cut: the dot in the folder "dir.v2" must not end the search early.
  EXPECT_EQ(StripExtensions("dir.v2/rock.zev"), "rock");
  EXPECT_EQ(StripExtensions(".zev"), "");
}

}  // namespace
