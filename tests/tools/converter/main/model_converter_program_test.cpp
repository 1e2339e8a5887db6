// model_converter run as a program: what it writes into a fresh asset
// folder loads through the asset manager, and every refused input leaves
// the folder as it was.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>
#include <map>
#include <string>
#include <sys/wait.h>

#include "assets/manager/asset_manager.h"
#include "geometry/cmf.h"
#include "geometry/material.h"
#include "tests/support/damaged_duck.h"
#include "tests/support/scratch_folder.h"
#include "tests/tools/converter/zev/converter_scene_support.h"

namespace {

const std::filesystem::path kTestsFolder = std::filesystem::path(TEST_SOURCE_DIR) / "../../..";

struct ProgramRun {
  int exitCode = -1;
  std::string out;
  std::string err;
};

ProgramRun RunConverter(const test_support::ScratchFolder& scratch, const std::string& arguments) {
  const std::filesystem::path out = scratch / "stdout.txt";
  const std::filesystem::path err = scratch / "stderr.txt";
  const std::string command = std::string("'") + MODEL_CONVERTER_BINARY + "' " + arguments + " >'" + out.string() +
                              "' 2>'" + err.string() + "'";
  const int status = std::system(command.c_str());
  ProgramRun run;
  run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  run.out = test_support::ReadFileBytes(out);
  run.err = test_support::ReadFileBytes(err);
  return run;
}

std::string Quoted(const std::filesystem::path& path) { return "'" + path.string() + "'"; }

// Every file below the folder with its bytes.
std::map<std::string, std::string> FolderContents(const std::filesystem::path& folder) {
  std::map<std::string, std::string> contents;
  if (!std::filesystem::exists(folder)) return contents;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
    const std::string name = std::filesystem::relative(entry.path(), folder).string();
    contents[name] = entry.is_regular_file() ? test_support::ReadFileBytes(entry.path()) : "<folder>";
  }
  return contents;
}

TEST(ModelConverterProgram, FillsAFreshFolderThatTheAssetManagerLoads) {
  test_support::ScratchFolder scratch;
  const std::filesystem::path assets = scratch / "Assets";
  const ProgramRun zev = RunConverter(scratch, Quoted(kTestsFolder / "data/converter/rock.zev") + " " + Quoted(assets));
  ASSERT_EQ(zev.exitCode, 0) << zev.err;
  EXPECT_EQ(zev.out, (assets / "rock.cmf").string() + "\n" + (assets / "granite.mat").string() + "\n" +
                         (assets / "moss.mat").string() + "\n");
  const ProgramRun obj =
      RunConverter(scratch, Quoted(kTestsFolder / "data/models/obj/cornell_box.obj") + " " + Quoted(assets));
  ASSERT_EQ(obj.exitCode, 0) << obj.err;
  EXPECT_NE(obj.out.find((assets / "cornell_box.cmf").string() + "\n"), std::string::npos) << obj.out;

  AssetManager manager;
  manager.LoadGameAssets(assets);
  std::shared_ptr<geometry::CMF> rock = manager.GetModelByName("rock", AssetManager::kGameSource);
  ASSERT_NE(rock, nullptr);
  ASSERT_EQ(rock->GetLodGroups().size(), 3u);
  EXPECT_EQ(rock->GetLodGroups()[0].GetThreshold(), 10.0f);
  EXPECT_EQ(rock->GetLodGroups()[1].GetThreshold(), 50.0f);
  EXPECT_EQ(rock->GetLodGroups()[2].GetThreshold(), std::numeric_limits<float>::infinity());
  const geometry::MeshPart& quad = *rock->GetLodGroups()[0].GetMeshes().at(0).GetParts().at(0);
  ASSERT_EQ(quad.vertices.size(), 4u);
  EXPECT_EQ(quad.vertices[2].position, (platform::math::float3{2, 3.5f, 0}));
  EXPECT_EQ(quad.materialName, "granite");
  std::shared_ptr<geometry::Material> granite = manager.GetMaterial("granite");
  ASSERT_NE(granite, nullptr);
  EXPECT_EQ(granite->diffuseColor, (std::array<float, 3>{0.5f, 0.25f, 0.125f}));
  EXPECT_EQ(granite->specularPower, 20.0f);

  std::shared_ptr<geometry::CMF> box = manager.GetModelByName("cornell_box", AssetManager::kGameSource);
  ASSERT_NE(box, nullptr);
  ASSERT_EQ(box->GetLodGroups().size(), 1u);
  std::size_t corners = 0;
  for (const auto& mesh : box->GetLodGroups()[0].GetMeshes()) {
    for (const auto& part : mesh.GetParts()) corners += part->vertices.size();
  }
  EXPECT_EQ(corners, 72u);  // 18 quads, a vertex per corner
  std::shared_ptr<geometry::Material> red = manager.GetMaterial("red");
  ASSERT_NE(red, nullptr);
  EXPECT_GT(red->diffuseColor[0], red->diffuseColor[1]);
}

// A run that converts what it was given says nothing on standard error.
TEST(ModelConverterProgram, ASuccessfulRunIsSilentOnStandardError) {
  test_support::ScratchFolder scratch;
  // The shipped pickaxe: materials, volumes and a mesh round its origin.
  const std::string arguments =
      Quoted(std::filesystem::path(PROJECT_DATA_DIR) / "Assets/Models/pickaxe.zev") + " " + Quoted(scratch / "Assets");
  for (int run = 0; run < 2; ++run) {  // a fresh folder, then one that holds the model
    const ProgramRun converted = RunConverter(scratch, arguments);
    EXPECT_EQ(converted.exitCode, 0);
    EXPECT_EQ(converted.err, "");
  }
}

// A model whose mesh lies far from its origin is converted, and one line
// says where it lies, as the game's menu does.
TEST(ModelConverterProgram, AMeshFarFromItsOriginIsConvertedAndSaidOnStandardError) {
  test_support::ScratchFolder scratch;
  // A quad of 1 m whose middle lies at (1.5, 3, 0).
  const ProgramRun converted =
      RunConverter(scratch, Quoted(kTestsFolder / "data/converter/rock.zev") + " " + Quoted(scratch / "Assets"));
  EXPECT_EQ(converted.exitCode, 0);
  EXPECT_EQ(converted.err,
            "model_converter: the game lays a model by its origin (its point 0, 0, 0), but the middle of this one's "
            "mesh is 3.35 m from it (at x 1.50, y 3.00, z 0.00), so it is drawn that far from where the game lays it "
            "or a player lets it go, and collides and is picked up there. Move the mesh onto its origin in your "
            "modelling program, resting on it, and convert it again\n");
  EXPECT_TRUE(std::filesystem::exists(scratch / "Assets" / "rock.cmf"));
}

// The record of the shipped models beside the source, when damaged, is
// named on standard error with what is wrong, as the game names it; the
// model is converted all the same.
TEST(ModelConverterProgram, ADamagedRecordOfTheShippedModelsBesideTheSourceIsNamed) {
  const struct {
    const char* what;
    const char* text;
    const char* problem;
  } cases[] = {
      {"a list at its top", "[{\"rock\": {\"longestSide\": 1, \"collisionVolumes\": true}}]",
       "line 1: the text does not start with '{', so no model is weighed against a shipped one"},
      {"a blank record", "\n", "the file holds no JSON object, so no model is weighed against a shipped one"},
      {"an entry without its side", "{\"rock\": {\"collisionVolumes\": true}}",
       "\"rock\" left out: each model needs \"longestSide\" (its longest side in metres, above 0) and "
       "\"collisionVolumes\" (true or false)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    test_support::ScratchFolder scratch;
    const std::filesystem::path models = scratch / "Models";
    std::filesystem::create_directories(models);
    std::filesystem::copy_file(kTestsFolder / "data/converter/rock.zev", models / "rock.zev");
    std::ofstream(models / "shipped_models.json") << c.text;
    const ProgramRun run = RunConverter(scratch, Quoted(models / "rock.zev") + " " + Quoted(scratch / "Assets"));
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_TRUE(std::filesystem::exists(scratch / "Assets" / "rock.cmf"));
    const std::string named =
        "model_converter: model record " + (models / "shipped_models.json").string() + ": " + c.problem + "\n";
    EXPECT_NE(run.err.find(named), std::string::npos) << run.err;
  }
}

// The help speaks of this program, not of the converter between formats.
TEST(ModelConverterProgram, HelpSpeaksOfThisProgramOnly) {
  test_support::ScratchFolder scratch;
  const ProgramRun help = RunConverter(scratch, "--help");
  EXPECT_EQ(help.exitCode, 0);
  EXPECT_EQ(help.out.rfind("usage: model_converter <scene file> <asset folder> [--dump]\n", 0), 0u) << help.out;
  EXPECT_EQ(help.out.find("zevconvert"), std::string::npos) << help.out;
  EXPECT_NE(help.out.find("formats (extension, description"), std::string::npos) << help.out;
  EXPECT_NE(help.out.find("\nexit codes:\n"), std::string::npos) << help.out;
}

TEST(ModelConverterProgram, ConvertingTheSameSourceAgainKeepsOneEntity) {
  test_support::ScratchFolder scratch;
  const std::filesystem::path assets = scratch / "Assets";
  const std::string arguments = Quoted(kTestsFolder / "data/converter/rock.zev") + " " + Quoted(assets);
  ASSERT_EQ(RunConverter(scratch, arguments).exitCode, 0);
  ASSERT_EQ(RunConverter(scratch, arguments).exitCode, 0);
  std::size_t paths = 0;
  for (const auto& entry : std::filesystem::directory_iterator(assets / "PathID")) paths += entry.is_regular_file();
  EXPECT_EQ(paths, 1u);
}

TEST(ModelConverterProgram, RefusedInputsSayWhyAndLeaveTheFolderUnchanged) {
  test_support::ScratchFolder scratch;
  const std::filesystem::path assets = scratch / "Assets";
  ASSERT_EQ(RunConverter(scratch, Quoted(kTestsFolder / "data/converter/rock.zev") + " " + Quoted(assets)).exitCode, 0);
  const auto before = FolderContents(assets);

  std::ofstream(scratch / "notes.zev") << "plain text, no scene\n";
  std::ofstream(scratch / "..zev") << "unnamed\n";
  {
    converter_test::TestScene test;
    ZevMesh* mesh = test.AddTriangle(test.Root(), "tri");
    converter_test::TestScene::AddMaterial(mesh, ZevSurfaceLambert::Create(test.scene, "../outside"));
    ASSERT_TRUE(test.Save((scratch / "escape.zev").string()));
  }
  {
    converter_test::TestScene test;
    test.AddNode(test.AddNode(test.Root(), "empty"), "still empty");
    ASSERT_TRUE(test.Save((scratch / "nomesh.zev").string()));
  }
  // An error its reader names in a notification alone, the status at success.
  std::ofstream(scratch / "duck.dae", std::ios::binary)
      << test_support::DuckWithAWordThatIsNoIndex(kTestsFolder / "data/models/dae/duck.dae");
  // Two quads, the second naming point 9 of the 6 there are.
  std::ofstream(scratch / "quads.obj") << "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nv 2 0 0\nv 2 1 0\nf 1 2 3 4\nf 2 5 6 9\n";

  struct RefusedCase {
    std::string arguments;
    int exitCode;
    std::string message;
  };
  const std::vector<RefusedCase> cases{
      {Quoted(scratch / "missing.zev") + " " + Quoted(assets), 1,
       "model_converter: cannot read " + (scratch / "missing.zev").string() + ": No such file or directory\n"},
      {Quoted(scratch / "notes.zev") + " " + Quoted(assets), 1,
       "Call to ZevImporter::Initialize() failed. Error returned: "},
      {Quoted(scratch / "..zev") + " " + Quoted(assets), 1, "model name \"\" is not a plain file name\n"},
      {Quoted(scratch / "escape.zev") + " " + Quoted(assets), 1,
       "material name \"../outside\" is not a plain file name\n"},
      {Quoted(scratch / "nomesh.zev") + " " + Quoted(assets), 1,
       "model_converter: " + (scratch / "nomesh.zev").string() + " holds no mesh and no material\n"},
      {Quoted(scratch / "duck.dae") + " " + Quoted(assets), 1,
       std::string("model_converter: Call to ZevImporter::Import() failed. Error returned: ") +
           test_support::kDuckNoIndexWords + "\n"},
      {Quoted(scratch / "quads.obj") + " " + Quoted(assets), 1,
       "model_converter: Call to ZevImporter::Import() failed. Error returned: Face vertex \"9\" names position 9 "
       "of the 6 read so far on line 8\n"},
      // A folder that cannot be made: the program says so, in its name.
      {Quoted(kTestsFolder / "data/converter/rock.zev") + " " + Quoted(scratch / "notes.zev" / "Assets"), 1,
       "model_converter: cannot make the asset folder " + (scratch / "notes.zev" / "Assets").string() + ": "},
      {Quoted(scratch / "notes.zev"), 2, "usage: model_converter <scene file> <asset folder> [--dump]\n"},
      {Quoted(scratch / "notes.zev") + " " + Quoted(assets) + " --verbose", 2, "usage: model_converter"},
  };
  for (const RefusedCase& c : cases) {
    SCOPED_TRACE(c.arguments);
    const ProgramRun run = RunConverter(scratch, c.arguments);
    EXPECT_EQ(run.exitCode, c.exitCode);
    EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(FolderContents(assets), before);
  }
  // Nor is a folder made for a scene that gives nothing.
  const ProgramRun fresh = RunConverter(scratch, Quoted(scratch / "nomesh.zev") + " " + Quoted(scratch / "Fresh"));
  EXPECT_EQ(fresh.exitCode, 1);
  EXPECT_FALSE(std::filesystem::exists(scratch / "Fresh"));
}

// A 3DS file whose one mesh several nodes use, with its texture beside it
// in the models folder: each of its three materials is written once, the
// textured one naming its texture; the mesh's polygons use three materials
// and the program says once that they take the first one's.
TEST(ModelConverterProgram, AMeshSharedByNodesKeepsItsTexturedMaterial) {
  test_support::ScratchFolder scratch;
  const std::filesystem::path assets = scratch / "Assets";
  std::filesystem::create_directories(assets / "Models");
  for (const char* name : {"cube_hierarchy.3ds", "cube.png"})
    std::filesystem::copy_file(kTestsFolder / "data/models/3ds" / name, assets / "Models" / name);
  const ProgramRun run = RunConverter(scratch, Quoted(assets / "Models/cube_hierarchy.3ds") + " " + Quoted(assets));
  ASSERT_EQ(run.exitCode, 0) << run.err;
  std::map<std::string, int> written;
  for (std::size_t at = 0, end; (end = run.out.find('\n', at)) != std::string::npos; at = end + 1)
    ++written[std::filesystem::path(run.out.substr(at, end - at)).filename().string()];
  EXPECT_EQ(written, (std::map<std::string, int>{
                         {"cube_hierarchy.cmf", 1}, {"c_tex.mat", 1}, {"c_red.mat", 1}, {"c_blue.mat", 1}}))
      << run.out;

  geometry::Material textured("");
  std::ifstream in(assets / "c_tex.mat", std::ios::binary);
  textured.Read(in);
  ASSERT_EQ(textured.textures.size(), 1u);
  EXPECT_EQ(std::filesystem::path(textured.textures[0]).filename(), "cube.png");
  EXPECT_TRUE(std::filesystem::exists(assets / textured.textures[0])) << textured.textures[0];

  // Eight nodes, one mesh: said once.
  geometry::CMF model("");
  std::ifstream modelIn(assets / "cube_hierarchy.cmf", std::ios::binary);
  model.Read(modelIn);
  std::size_t meshes = 0;
  for (const auto& group : model.GetLodGroups()) meshes += group.GetMeshes().size();
  EXPECT_GT(meshes, 1u);
  std::size_t said = 0;
  const std::string notice = " uses 3 materials; all its polygons take the first polygon's material \"c_tex\"\n";
  for (std::size_t at = run.err.find(notice); at != std::string::npos; at = run.err.find(notice, at + 1)) ++said;
  EXPECT_EQ(said, 1u) << run.err;
}

// The Cornell box names its objects with "o": each becomes a mesh of its
// own material, so the red and green walls and the light keep their colour
// in the game and nothing is said.
TEST(ModelConverterProgram, EachObjectOfAnObjFileKeepsItsMaterial) {
  test_support::ScratchFolder scratch;
  const std::filesystem::path assets = scratch / "Assets";
  const ProgramRun run =
      RunConverter(scratch, Quoted(kTestsFolder / "data/models/obj/cornell_box.obj") + " " + Quoted(assets));
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run.err, "");
  geometry::CMF model("");
  std::ifstream in(assets / "cornell_box.cmf", std::ios::binary);
  model.Read(in);
  // Corners per material: eight objects of quads, each two triangles.
  std::map<std::string, std::size_t> corners;
  for (const auto& group : model.GetLodGroups()) {
    for (const auto& mesh : group.GetMeshes()) {
      for (const auto& part : mesh.GetParts()) corners[part->materialName] += part->vertices.size();
    }
  }
  EXPECT_EQ(corners, (std::map<std::string, std::size_t>{{"white", 60}, {"light", 4}, {"green", 4}, {"red", 4}}));
}

TEST(ModelConverterProgram, DumpPrintsTheSceneDump) {
  test_support::ScratchFolder scratch;
  const ProgramRun run = RunConverter(
      scratch, Quoted(kTestsFolder / "data/converter/rock.zev") + " " + Quoted(scratch / "Assets") + " --dump");
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_NE(run.out.find("__________Node__________\nName : rock\n"), std::string::npos);
  EXPECT_NE(run.out.find("\t\t\t\tTranslation : (1,2.5,0)\n"), std::string::npos);
  EXPECT_NE(run.out.find("__________Material__________\nName : granite\n"), std::string::npos);
}

}  // namespace
