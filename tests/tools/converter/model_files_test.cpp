/*
 * Checks which files the converter leaves in a folder for a model: a `.cmf` for the model and a
 * `.mat` for each loaded material, byte for byte what their own Write gives. Models are built in
 * memory and written into a scratch folder, whose listing and contents are then compared. Bad
 * names, a missing folder and a failing write must throw, and after a bad name or a failed write
 * the folder must still hold just what it held before.
 */
#include "tools/converter/model_converter.h"

#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <sstream>
#include <stdexcept>

#include "core/durable_file.h"
#include "tests/support/scratch_folder.h"

namespace {

std::shared_ptr<geometry::CMF> Model(const std::string& name) {
  auto model = std::make_shared<geometry::CMF>(name);
  model->AddLodGroup(5);
  return model;
}

// Names only, one level deep, folders included. Comparing the whole set also catches leftovers
// such as temporary files.
std::set<std::string> FilesIn(const std::filesystem::path& folder) {
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) names.insert(entry.path().filename().string());
  return names;
}

template <class Record>
std::string BytesOf(const Record& record) {
  // Binary mode keeps line-end bytes untouched on platforms that would translate them, so the
  // result can be compared with a file's raw bytes.
  std::ostringstream out(std::ios::out | std::ios::binary);
  record.Write(out);
  return out.str();
}

TEST(ModelFiles, WritesTheModelAndItsLoadedMaterialsReplacingOldFiles) {
  test_support::ScratchFolder scratch;
  std::ofstream(scratch.path / "tree.cmf") << "old bytes";
  auto model = Model("tree");
  model->GetMaterials()["bark"] = std::make_shared<geometry::Material>("bark");
  model->GetMaterials()["leaf"] = nullptr;  // named by a part, never loaded
  ModelConverter::WriteModelFiles(*model, scratch.path);

  EXPECT_EQ(FilesIn(scratch.path), (std::set<std::string>{"tree.cmf", "bark.mat"}));
  EXPECT_EQ(test_support::ReadFileBytes(scratch.path / "tree.cmf"), BytesOf(*model));
  EXPECT_EQ(test_support::ReadFileBytes(scratch.path / "bark.mat"), BytesOf(geometry::Material("bark")));
}

TEST(ModelFiles, AModelWithPartsIsWrittenAsItsStreamBytes) {
  test_support::ScratchFolder scratch;
  auto model = Model("rock");
  for (int meshes = 0; meshes < 2; ++meshes) {
    geometry::Mesh mesh;
    for (int parts = 0; parts < 2; ++parts) {
      auto part = std::make_shared<geometry::MeshPart>();
      part->materialName = "stone" + std::to_string(parts);
      // Each part gets a length of its own, 300, 301, 307 and 308 vertices, so parts swapped or
      // cut short would change the bytes.
      for (int k = 0; k < 300 + 7 * meshes + parts; ++k) {
        MeshVertex vertex{};
        vertex.position = {float(k), float(meshes), float(parts)};
        part->vertices.push_back(vertex);
        part->indices.push_back(static_cast<std::uint16_t>(k));
      }
      mesh.AddPart(std::move(part));
    }
    model->GetLodGroup(0)->AddMesh(mesh);
  }
  ModelConverter::WriteModelFiles(*model, scratch.path);
  EXPECT_EQ(test_support::ReadFileBytes(scratch.path / "rock.cmf"), BytesOf(*model));
}

TEST(ModelFiles, NamesThatLeaveTheFolderWriteNothing) {
  test_support::ScratchFolder scratch;
  std::filesystem::create_directories(scratch.path / "Assets");
  for (const char* name : {"../tree", "a/b", "", "..", "c\\d"}) {
    EXPECT_THROW(ModelConverter::WriteModelFiles(*Model(name), scratch.path / "Assets"), std::invalid_argument) << name;
  }
  // The model's name and the map's key are fine here; only the material's own name is bad. That
  // alone must keep tree.cmf from being written.
  auto model = Model("tree");
  model->GetMaterials()["x"] = std::make_shared<geometry::Material>("../x");
  EXPECT_THROW(ModelConverter::WriteModelFiles(*model, scratch.path / "Assets"), std::invalid_argument);
  EXPECT_TRUE(FilesIn(scratch.path / "Assets").empty());
  // Looks one level up too, where `../tree` would have landed.
  EXPECT_EQ(FilesIn(scratch.path), (std::set<std::string>{"Assets"}));
}

TEST(ModelFiles, AMaterialThatCannotBeWrittenLeavesTheOldModelAndIsNamed) {
  test_support::ScratchFolder scratch;
  std::ofstream(scratch.path / "tree.cmf") << "old bytes";
  SetFileFaultHook([](FileOperation operation, const std::filesystem::path& path) {
    FileFault fault;
    // Matches names that begin with this prefix: the data first goes to a temporary file beside
    // its target, so the fault is aimed at that file and not at bark.mat itself.
    fault.fail = operation == FileOperation::kWrite && path.filename().string().rfind("bark.mat.tmp.", 0) == 0;
    return fault;
  });
  auto model = Model("tree");
  model->GetMaterials()["bark"] = std::make_shared<geometry::Material>("bark");
  try {
    ModelConverter::WriteModelFiles(*model, scratch.path);
    ADD_FAILURE() << "no exception";
  } catch (const std::runtime_error& error) {
    EXPECT_NE(std::string(error.what()).find("bark.mat"), std::string::npos) << error.what();
  }
  // The hook outlives this test unless it is taken off, and would then act on later tests' writes.
  SetFileFaultHook(nullptr);
  // Neither the temporary file nor the material stays, and the old model is not replaced although
  // its own write was not made to fail.
  EXPECT_EQ(FilesIn(scratch.path), (std::set<std::string>{"tree.cmf"}));
  EXPECT_EQ(test_support::ReadFileBytes(scratch.path / "tree.cmf"), "old bytes");
}

TEST(ModelFiles, AFolderThatCannotBeWrittenIsAnError) {
  test_support::ScratchFolder scratch;
  // A folder that does not exist is not created on demand.
  EXPECT_THROW(ModelConverter::WriteModelFiles(*Model("tree"), scratch.path / "missing"), std::runtime_error);
}

TEST(ModelConverterImport, PlainConverterLeavesSourcesUnconverted) {
  ModelConverter converter;
  EXPECT_EQ(converter.ImportZev("Models/tree.zev", nullptr), nullptr);
}

}  // namespace
