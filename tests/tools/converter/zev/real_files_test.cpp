// Files written by other programs (tests/data/models and the motion
// readers' data): each converts without error (or, holding no mesh and no
// material, is refused as such), its written model and
// materials read back, and models of files whose manifest lists faces have
// triangles.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <set>
#include <stdexcept>
#include <string>

#include "tests/support/scratch_folder.h"
#include "tools/converter/zev/zev_model_converter.h"

namespace {

const std::filesystem::path kTestsFolder = std::filesystem::path(TEST_SOURCE_DIR) / "../../..";

// Files whose manifest counts faces.
const std::set<std::string> kFilesWithFaces{
    "cube_hierarchy.3ds", "cube_with_materials.3ds", "RotatingCube.3DS", "test1.3ds", "duck.dae",
    "library_animation_clips.dae", "skin_2_influence.dae", "trifans.dae", "cornell_box.obj", "map-bump.obj",
    "spider.obj"};

std::vector<std::filesystem::path> RealSceneFiles() {
  std::vector<std::filesystem::path> files;
  const std::set<std::string> extensions{".3ds", ".3DS", ".dae", ".dxf", ".DXF", ".obj", ".bvh", ".trc", ".c3d"};
  for (const char* folder : {"data/models/3ds", "data/models/dae", "data/models/dxf", "data/models/obj",
                             "scene/formats/motion/data"}) {
    for (const auto& entry : std::filesystem::directory_iterator(kTestsFolder / folder)) {
      if (extensions.count(entry.path().extension().string())) files.push_back(entry.path());
    }
  }
  return files;
}

std::size_t TriangleCount(const geometry::CMF& model) {
  std::size_t triangles = 0;
  for (const auto& group : model.GetLodGroups()) {
    for (const auto& mesh : group.GetMeshes()) {
      for (const auto& part : mesh.GetParts()) triangles += part->indices.size() / 3;
    }
  }
  return triangles;
}

std::size_t VerticesWithoutUnitNormal(const geometry::CMF& model) {
  std::size_t without = 0;
  for (const auto& group : model.GetLodGroups()) {
    for (const auto& mesh : group.GetMeshes()) {
      for (const auto& part : mesh.GetParts()) {
        for (const auto& vertex : part->vertices) {
          const auto& n = vertex.normal;
          if (std::fabs(std::sqrt(n.x * n.x + n.y * n.y + n.z * n.z) - 1.0f) > 1e-3f) ++without;
        }
      }
    }
  }
  return without;
}

TEST(RealFiles, EveryFileConvertsAndItsWrittenModelLoads) {
  const std::vector<std::filesystem::path> files = RealSceneFiles();
  ASSERT_GE(files.size(), 20u);
  std::size_t withFaces = 0;
  for (const std::filesystem::path& file : files) {
    SCOPED_TRACE(file.filename().string());
    test_support::ScratchFolder assets;
    ZevModelConverter converter(assets.path);
    converter.SetDumpOutput({});
    std::shared_ptr<geometry::CMF> model;
    try {
      model = converter.ImportZev(file, nullptr);
    } catch (const std::runtime_error& error) {
      // Only a scene with nothing to write is refused (motion, lines).
      EXPECT_EQ(std::string(error.what()), file.string() + " holds no mesh and no material");
      EXPECT_EQ(kFilesWithFaces.count(file.filename().string()), 0u);
      continue;
    }
    ASSERT_NO_THROW(ModelConverter::WriteModelFiles(*model, assets.path));

    std::ifstream in(assets / (model->GetName() + ".cmf"), std::ios::binary);
    geometry::CMF loaded("");
    ASSERT_NO_THROW(loaded.Read(in));
    EXPECT_EQ(loaded.GetName(), model->GetName());
    EXPECT_EQ(TriangleCount(loaded), TriangleCount(*model));
    for (const auto& [name, material] : model->GetMaterials()) {
      std::ifstream materialIn(assets / (name + ".mat"), std::ios::binary);
      geometry::Material read("");
      EXPECT_NO_THROW(read.Read(materialIn)) << name;
    }
    if (kFilesWithFaces.count(file.filename().string())) {
      ++withFaces;
      EXPECT_GT(TriangleCount(loaded), 0u);
      // Lit, whether or not the file stores normals (cornell_box.obj and
      // skin_2_influence.dae have none); spider.obj stores one normal of
      // length 0 itself, which its 108 corners keep.
      EXPECT_EQ(VerticesWithoutUnitNormal(loaded), file.filename() == "spider.obj" ? 108u : 0u);
    }
  }
  EXPECT_EQ(withFaces, kFilesWithFaces.size());
}

}  // namespace
