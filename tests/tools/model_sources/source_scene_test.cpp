// The written sources read back through the toolkit's importer hold what a
// conversion turns into the shipped models.
#include "tools/model_sources/source_files.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "geometry/convex_hull.h"
#include "scene/core/zev_manager.h"
#include "scene/core/zev_property_types.h"
#include "scene/geometry/zev_lod_group.h"
#include "scene/geometry/zev_mesh.h"
#include "scene/geometry/zev_surface_material.h"
#include "scene/geometry/zev_texture.h"
#include "scene/io/zev_io_base.h"
#include "scene/io/zev_io_settings.h"
#include "scene/model/zev_node.h"
#include "scene/model/zev_scene.h"
#include "tests/support/scratch_folder.h"
#include "tools/asset_writer/sample_assets.h"

namespace {

namespace fs = std::filesystem;

// gtest builds a new fixture for each test, so every test has its own manager and scratch folder
// and must write the sources before it reads them. The tests never destroy the scenes and nodes
// they get; the manager's Destroy() in the destructor is the one release, so no pointer from Read
// or NodeAt may outlive the test.
class SourceSceneTest : public ::testing::Test {
 protected:
  // The manager is declared further down but has a default initializer, which runs before this
  // body, so it can be used here. Read passes these settings to each importer.
  SourceSceneTest() { manager->SetIOSettings(ZevIOSettings::Create(manager, "IOSRoot")); }
  ~SourceSceneTest() override { manager->Destroy(); }

  // Imports a file into a new scene named after the file's stem. A failure is recorded with EXPECT
  // because the ASSERT macros return void and cannot stand in a function that returns a value; the
  // scene is handed back even then, and the caller's own checks decide whether to go on.
  ZevScene* Read(const fs::path& file) {
    ZevImporter* importer = ZevImporter::Create(manager, "");
    ZevScene* scene = ZevScene::Create(manager, file.stem().string().c_str());
    // The && keeps Import from running on an importer that failed to initialize.
    const bool read =
        importer->Initialize(file.string().c_str(), -1, manager->GetIOSettings()) && importer->Import(scene, false);
    // The error text belongs to the importer, so it has to be read before Destroy() below.
    EXPECT_TRUE(read) << file << ": " << importer->GetStatus().GetErrorText();
    importer->Destroy();
    return scene;
  }

  // The node at the path of child names below the root; null when missing.
  static ZevNode* NodeAt(ZevScene* scene, std::initializer_list<const char*> names) {
    // Walks down one level per name: {"rock", "rock_level0"} goes from the root to its child
    // "rock", then to that node's child "rock_level0". An empty list gives the root, and where
    // siblings share a name the last one is taken.
    ZevNode* node = scene->GetRootNode();
    for (const char* name : names) {
      ZevNode* next = nullptr;
      // Once a name is not found node is null; this test then skips the search for the remaining
      // names, and null is returned.
      for (int i = 0; node && i < node->GetChildCount(); ++i) {
        if (std::string(node->GetChild(i)->GetName()) == name) next = node->GetChild(i);
      }
      node = next;
    }
    return node;
  }

  ZevManager* manager = ZevManager::Create();
  test_support::ScratchFolder scratch;
};

TEST_F(SourceSceneTest, TheProgramWritesOneSourcePerModelAndTheSharedMaterials) {
  const auto written = model_sources::WriteModelSources(scratch.path);
  // The names are kept in the order the writer returns them and compared as a vector, so a changed
  // order fails as much as a missing model. A new model needs its name added at its place in the
  // list, where the shared materials come last.
  std::vector<std::string> names;
  for (const fs::path& file : written) {
    EXPECT_EQ(file.parent_path(), scratch.path / "Models");
    EXPECT_TRUE(fs::is_regular_file(file)) << file;
    names.push_back(file.filename().string());
  }
  EXPECT_EQ(names, (std::vector<std::string>{
                       "rock.zev", "ocean.zev", "sphere.zev", "poly_plane.zev", "pickaxe.zev", "agent.zev",
                       "hanging_seed.zev", "tuber_seed.zev", "airborn_seed.zev", "needles.zev", "large_leaf.zev",
                       "small_leaves.zev", "StoneNode.zev",
                       "Stone.zev", "stick.zev", "Dirt.zev", "fire_pit.zev", "campfire.zev", "log.zev",
                       "coal_lump.zev", "charcoal_stick.zev", "iron_ore_lump.zev", "limestone_block.zev",
                       "basket.zev", "clay_pot.zev", "materials.zev"}));
}

// A source is shipped: it names its textures as the asset folder holds them,
// never by where the machine that wrote it kept that folder.
TEST_F(SourceSceneTest, TexturesAreNamedFromTheAssetFolderNotByTheWritersFolder) {
  model_sources::WriteModelSources(scratch.path);
  for (const char* source : {"ocean.zev", "Dirt.zev", "materials.zev"}) {
    std::ifstream in(scratch.path / "Models" / source, std::ios::binary);
    const std::string text{std::istreambuf_iterator<char>(in), {}};
    // The folder is searched for in two spellings, because canonical() resolves symbolic links and
    // the scratch path may contain some; the writer could have recorded either.
    EXPECT_EQ(text.find(fs::canonical(scratch.path).generic_string()), std::string::npos) << source;
    EXPECT_EQ(text.find(scratch.path.generic_string()), std::string::npos) << source;
    // Without this check a source that is empty or names no texture would pass the two searches
    // above.
    EXPECT_NE(text.find("Filename: \""), std::string::npos) << source;
  }
  std::ifstream ocean(scratch.path / "Models" / "ocean.zev", std::ios::binary);
  const std::string text{std::istreambuf_iterator<char>(ocean), {}};
  // Sources lie in Models, one level below the textures, which is why the relative name climbs
  // with "../" while the plain name does not.
  EXPECT_NE(text.find("Filename: \"water.DDS\""), std::string::npos);
  EXPECT_NE(text.find("RelativeFilename: \"../water.DDS\""), std::string::npos);
}

TEST_F(SourceSceneTest, TheRockIsALevelOfDetailGroupOverOneReversedTriangleOfStone) {
  model_sources::WriteModelSources(scratch.path);
  ZevScene* rock = Read(scratch.path / "Models" / "rock.zev");
  ZevNode* group = NodeAt(rock, {"rock"});
  ASSERT_NE(group, nullptr);
  auto* levels = ZevLODGroup::Cast(group->GetNodeAttribute());
  ASSERT_NE(levels, nullptr);
  ASSERT_EQ(levels->GetNumThresholds(), 1);
  ZevDistance threshold;
  EXPECT_TRUE(levels->GetThreshold(0, threshold));
  EXPECT_EQ(threshold.GetValue(), 10.0f);

  ZevNode* node = NodeAt(rock, {"rock", "rock_level0", "rock_mesh0"});
  ASSERT_NE(node, nullptr);
  auto* mesh = ZevMesh::Cast(node->GetNodeAttribute());
  ASSERT_NE(mesh, nullptr);
  ASSERT_EQ(mesh->GetPolygonCount(), 1);
  // The converter's fan reverses the corners back to the triangle's 0, 1, 2.
  EXPECT_EQ(mesh->GetPolygonVertex(0, 0), 2);
  EXPECT_EQ(mesh->GetPolygonVertex(0, 2), 0);
  // The texture coordinates must be reversed together with the corners: corner 0 takes vertex 2
  // and also UV 2. If only one of them were turned round, the texture would be mirrored on the
  // triangle.
  EXPECT_EQ(mesh->GetTextureUVIndex(0, 0), 2);
  ZevVector4 normal;
  // Corner 1 is the middle one, so it is the same corner whichever way the triangle is wound.
  ASSERT_TRUE(mesh->GetPolygonVertexNormal(0, 1, normal));
  EXPECT_EQ(normal[2], -1.0);
  ASSERT_EQ(node->GetMaterialCount(), 1);
  auto* stone = ZevSurfaceLambert::Cast(node->GetMaterial(0));
  ASSERT_NE(stone, nullptr);
  EXPECT_STREQ(stone->GetName(), "stone");
  // The Phong cast has to fail: that tells the plain stone from a material with highlights, such
  // as the ocean's water, which is cast to Phong in its own test.
  EXPECT_EQ(ZevSurfacePhong::Cast(stone), nullptr);
  EXPECT_EQ(stone->TransparencyFactor.Get(), 1.0);
  EXPECT_EQ(stone->Diffuse.Get()[1], 0.5);
  EXPECT_EQ(stone->Ambient.Get()[0], 1.0);
  // A rock has no collision volumes, so its source must not carry even an empty "collision" node.
  // The sphere and the pickaxe keep theirs under that name.
  EXPECT_EQ(NodeAt(rock, {"collision"}), nullptr);
}

// The asset folder is copied into every fresh working folder: a source
// must find its textures beside it, not where it was written.
TEST_F(SourceSceneTest, TheOceansTextureIsFoundBesideItsSourceAfterTheFolderMoves) {
  model_sources::WriteModelSources(scratch.path / "first" / "Assets");
  fs::create_directories(scratch.path / "second");
  // A rename leaves nothing at the old place, so a texture path that still pointed there could not
  // be found by accident. The parent "second" has to exist first, since rename does not create it.
  fs::rename(scratch.path / "first" / "Assets", scratch.path / "second" / "Assets");
  // The file is created only after the move, so it exists at the new place alone. Its content is
  // no image: the test needs the file to be found, not decoded.
  std::ofstream(scratch.path / "second" / "Assets" / "water.DDS") << "texture";

  ZevScene* ocean = Read(scratch.path / "second" / "Assets" / "Models" / "ocean.zev");
  auto* water = ZevSurfacePhong::Cast(ocean->GetMaterial("water"));
  ASSERT_NE(water, nullptr);
  EXPECT_EQ(water->Shininess.Get(), 32.0);
  EXPECT_EQ(water->Specular.Get()[2], 0.5);
  auto* texture = ZevFileTexture::Cast(water->Diffuse.GetSrcObject());
  ASSERT_NE(texture, nullptr);
  // The full name must be worked out from where the source lies now, while the relative name below
  // stays as it was written.
  EXPECT_EQ(fs::path(texture->GetFileName()), scratch.path / "second" / "Assets" / "water.DDS");
  EXPECT_STREQ(texture->GetRelativeFileName(), "../water.DDS");
}

TEST_F(SourceSceneTest, ThePlayersSphereCollidesAsAPolyTypeOneNodeAtItsCentre) {
  model_sources::WriteModelSources(scratch.path);
  ZevScene* sphere = Read(scratch.path / "Models" / "sphere.zev");
  ZevNode* volume = NodeAt(sphere, {"collision", "sphere_volume0"});
  ASSERT_NE(volume, nullptr);
  ASSERT_NE(ZevMesh::Cast(volume->GetNodeAttribute()), nullptr);
  // PolyType marks the volume as a sphere, which its mesh attribute alone would not show; the
  // pickaxe's hulls must lack the property.
  ZevProperty polyType = volume->FindProperty("PolyType");
  ASSERT_TRUE(polyType.IsValid());
  EXPECT_EQ(polyType.Get<int>(), 1);
  // The text form keeps 15 digits: enough for every float a model holds.
  EXPECT_EQ(static_cast<float>(volume->LclTranslation.Get()[1]), 0.9f);
  // 0.5 is exact in binary, so it can be compared as a double, unlike the 0.9 above, which is
  // first narrowed to the float the model held.
  EXPECT_EQ(volume->LclScaling.Get()[0], 0.5);
  ASSERT_EQ(volume->GetMaterialCount(), 1);
  EXPECT_STREQ(volume->GetMaterial(0)->GetName(), "skin");
}

TEST_F(SourceSceneTest, ThePickaxeCollidesAsTwoHullsOfEightCorners) {
  model_sources::WriteModelSources(scratch.path);
  ZevScene* pickaxe = Read(scratch.path / "Models" / "pickaxe.zev");
  // const auto copies the container of volumes, so the loop does not refer into the temporary
  // model that MakePickaxe returned.
  const auto expected = asset_writer::MakePickaxe()->GetCollisionModel()->volumes;
  for (int v = 0; v < 2; ++v) {
    // The string made for the name is a temporary that lives until the end of this full
    // expression, long enough for NodeAt to compare it.
    ZevNode* node = NodeAt(pickaxe, {"collision", ("pickaxe_volume" + std::to_string(v)).c_str()});
    ASSERT_NE(node, nullptr) << v;
    EXPECT_FALSE(node->FindProperty("PolyType").IsValid());
    auto* mesh = ZevMesh::Cast(node->GetNodeAttribute());
    ASSERT_NE(mesh, nullptr);
    // A cast to a reference throws std::bad_cast when the expected volume is not a convex hull,
    // which fails the test instead of comparing nonsense.
    const auto& points = dynamic_cast<const geometry::ConvexHull&>(*expected[v]).GetPoints();
    ASSERT_EQ(mesh->GetControlPointsCount(), 8);
    for (int i = 0; i < 8; ++i) {
      // Corners are compared index by index, so the order of the hull's points has to survive the
      // writing and reading, not just the set of them.
      EXPECT_EQ(static_cast<float>(mesh->GetControlPointAt(i)[0]), points[i].x) << v << " " << i;
      EXPECT_EQ(static_cast<float>(mesh->GetControlPointAt(i)[2]), points[i].z) << v << " " << i;
    }
    ASSERT_EQ(node->GetMaterialCount(), 1);
    EXPECT_STREQ(node->GetMaterial(0)->GetName(), asset_writer::kToolMaterial);
  }
  EXPECT_NE(NodeAt(pickaxe, {"pickaxe", "pickaxe_level0", "pickaxe_mesh1"}), nullptr);
}

TEST_F(SourceSceneTest, TheSharedMaterialsSourceHoldsMaterialsAndNoNodes) {
  model_sources::WriteModelSources(scratch.path);
  ZevScene* materials = Read(scratch.path / "Models" / "materials.zev");
  // With no nodes to hang them on, the materials belong to the scene itself and are fetched from
  // it by name.
  EXPECT_EQ(materials->GetRootNode()->GetChildCount(), 0);
  ASSERT_EQ(materials->GetMaterialCount(), 2);
  auto* wood = ZevSurfaceLambert::Cast(materials->GetMaterial("wood"));
  ASSERT_NE(wood, nullptr);
  EXPECT_NE(ZevFileTexture::Cast(wood->Diffuse.GetSrcObject()), nullptr);
  EXPECT_NE(materials->GetMaterial("leaves"), nullptr);
}

}  // namespace
