// The shipped sources convert back to the models the asset writer makes:
// the same corners (within float rounding), the same material bytes, the
// same thresholds and collision volumes.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <sstream>
#include <string>

#include "assets/asset_components.h"
#include "assets/manager/asset_manager.h"
#include "geometry/convex_hull.h"
#include "geometry/sphere.h"
#include "tests/support/scratch_folder.h"
#include "tools/asset_writer/sample_assets.h"
#include "tools/converter/zev/zev_model_converter.h"
#include "tools/model_sources/model_scene.h"
#include "tools/model_sources/source_files.h"
#include "world/asset_entity_manager.h"

namespace {

namespace fs = std::filesystem;
using platform::math::float2;
using platform::math::float3;

// Converts sources with ZevModelConverter and compares the results with models built in code or
// with files the asset writer made. ExpectSameModel goes down through groups, meshes and parts to
// single corners and then to the collision volumes, while ExpectSameMaterials compares serialised
// bytes. In these helpers the converted side comes first and the reference second. The sources are
// the shipped ones, a model written into a scratch folder, or a fresh run of WriteModelSources;
// the last test goes through AssetManager instead of calling the converter itself.
const fs::path kShippedAssets = fs::path(PROJECT_DATA_DIR) / "Assets";

// A value stored through double and narrowed back, or normalised again.
bool WithinRounding(float seen, float expected) {
  // The allowance is absolute up to 1 and grows with the expected value above that: about 4.8e-7
  // for 0.25 and 4.8e-6 for 10. A NaN on either side fails, since the comparison is then false.
  // Two equal infinities fail too, because their difference is NaN.
  return std::fabs(seen - expected) <= 4 * FLT_EPSILON * std::fmax(1.0f, std::fabs(expected));
}

void ExpectNear(float3 seen, float3 expected, const std::string& where) {
  EXPECT_TRUE(WithinRounding(seen.x, expected.x) && WithinRounding(seen.y, expected.y) &&
              WithinRounding(seen.z, expected.z))
      << where << ": (" << seen.x << "," << seen.y << "," << seen.z << ") for (" << expected.x << "," << expected.y
      << "," << expected.z << ")";
}

// Works for any type with a const Write to a stream; here it serves materials and whole models.
// Comparing the bytes covers whatever Write stores, without naming the fields.
template <typename Record>
std::string BytesOf(const Record& record) {
  std::ostringstream out(std::ios::binary);
  record.Write(out);
  return out.str();
}

// Corner k of the converted part against corner k of the written one, in
// index order: the converter gives every corner a vertex of its own.
void ExpectSamePart(const geometry::MeshPart& seen, const geometry::MeshPart& expected, const std::string& where) {
  EXPECT_EQ(seen.materialName, expected.materialName) << where;
  EXPECT_EQ(seen.alpha, expected.alpha) << where;
  // A failed ASSERT leaves this helper only, before the loop can run past the shorter list. The
  // caller goes on with the next part.
  ASSERT_EQ(seen.indices.size(), expected.indices.size()) << where;
  for (std::size_t k = 0; k < expected.indices.size(); ++k) {
    // Corners are looked up through the indices and the vertex counts are not compared, because
    // the reference may share vertices. Indices 0,1,2,0,2,3 over four vertices match six separate
    // vertices. An index out of range makes at() throw instead of reading past the end.
    const MeshVertex& a = seen.vertices.at(seen.indices[k]);
    const MeshVertex& b = expected.vertices.at(expected.indices[k]);
    const std::string corner = where + " corner " + std::to_string(k);
    ExpectNear(a.position, b.position, corner + " position");
    ExpectNear(a.normal, b.normal, corner + " normal");
    // Tangent, colour and texture coordinate must match exactly; the rounding allowance is for
    // position and normal only.
    EXPECT_EQ(a.tangent, b.tangent) << corner;
    EXPECT_EQ(a.color, b.color) << corner;
    EXPECT_EQ(a.textureCoordinate, b.textureCoordinate) << corner;
  }
}

void ExpectSameVolume(const geometry::CollisionVolume& seen, const geometry::CollisionVolume& expected,
                      const std::string& where) {
  EXPECT_EQ(seen.materialPath, expected.materialPath) << where;
  // The reference's type picks the branch, and the converted volume must then be of the same type.
  if (const auto* sphere = dynamic_cast<const geometry::Sphere*>(&expected)) {
    const auto* converted = dynamic_cast<const geometry::Sphere*>(&seen);
    ASSERT_NE(converted, nullptr) << where << " is no sphere";
    ExpectNear(converted->centre, sphere->centre, where + " centre");
    EXPECT_TRUE(WithinRounding(converted->radius, sphere->radius)) << where;
  } else {
    // A cast to a reference throws std::bad_cast when the expected volume is neither a sphere nor
    // a hull, so a new kind of volume needs a branch of its own here.
    const auto& hull = dynamic_cast<const geometry::ConvexHull&>(expected);
    const auto* converted = dynamic_cast<const geometry::ConvexHull*>(&seen);
    ASSERT_NE(converted, nullptr) << where << " is no hull";
    // Points are compared by position in the list, so a hull with the same points in another order
    // fails.
    ASSERT_EQ(converted->GetPoints().size(), hull.GetPoints().size()) << where;
    for (std::size_t i = 0; i < hull.GetPoints().size(); ++i)
      ExpectNear(converted->GetPoints()[i], hull.GetPoints()[i], where + " point " + std::to_string(i));
  }
}

void ExpectSameModel(const geometry::CMF& seen, const geometry::CMF& expected) {
  const std::string& name = expected.GetName();
  EXPECT_EQ(seen.GetName(), name);
  EXPECT_EQ(seen.GetFlag(), expected.GetFlag()) << name;
  ASSERT_EQ(seen.GetLodGroups().size(), expected.GetLodGroups().size()) << name;
  for (std::size_t g = 0; g < expected.GetLodGroups().size(); ++g) {
    const auto& a = seen.GetLodGroups()[g];
    const auto& b = expected.GetLodGroups()[g];
    // Compared exactly and not through WithinRounding, which would reject the infinite threshold
    // of an endless last level.
    EXPECT_EQ(a.GetThreshold(), b.GetThreshold()) << name << " group " << g;
    ASSERT_EQ(a.GetMeshes().size(), b.GetMeshes().size()) << name << " group " << g;
    for (std::size_t m = 0; m < b.GetMeshes().size(); ++m) {
      const std::string mesh = name + " group " + std::to_string(g) + " mesh " + std::to_string(m);
      EXPECT_EQ(a.GetMeshes()[m].GetTransform(), b.GetMeshes()[m].GetTransform()) << mesh;
      ASSERT_EQ(a.GetMeshes()[m].GetParts().size(), b.GetMeshes()[m].GetParts().size()) << mesh;
      for (std::size_t p = 0; p < b.GetMeshes()[m].GetParts().size(); ++p)
        ExpectSamePart(*a.GetMeshes()[m].GetParts()[p], *b.GetMeshes()[m].GetParts()[p],
                       mesh + " part " + std::to_string(p));
    }
  }
  // Both models have a collision model or neither has, so testing the expected one is enough
  // before both are dereferenced below.
  ASSERT_EQ(seen.GetCollisionModel() != nullptr, expected.GetCollisionModel() != nullptr) << name;
  if (expected.GetCollisionModel()) {
    const auto& a = seen.GetCollisionModel()->volumes;
    const auto& b = expected.GetCollisionModel()->volumes;
    ASSERT_EQ(a.size(), b.size()) << name;
    for (std::size_t v = 0; v < b.size(); ++v) ExpectSameVolume(*a[v], *b[v], name + " volume " + std::to_string(v));
  }
}

void ExpectSameMaterials(const geometry::CMF& seen, const geometry::CMF& expected) {
  // With equal counts and every expected name found, the converted model cannot hold a material
  // beyond the expected ones.
  ASSERT_EQ(seen.GetMaterials().size(), expected.GetMaterials().size()) << expected.GetName();
  for (const auto& [name, material] : expected.GetMaterials()) {
    const auto found = seen.GetMaterials().find(name);
    ASSERT_NE(found, seen.GetMaterials().end()) << expected.GetName() << " lacks " << name;
    EXPECT_EQ(BytesOf(*found->second), BytesOf(*material)) << name;
  }
}

ZevModelConverter QuietConverter(const fs::path& assetRoot) {
  ZevModelConverter converter(assetRoot);
  converter.SetDumpOutput({});
  return converter;
}

TEST(ShippedSources, EachConvertsToItsAssetWriterModel) {
  // One converter takes all the models in turn, so a conversion that left something behind and
  // changed a later result would show here.
  ZevModelConverter converter = QuietConverter(kShippedAssets);
  // The loop follows the asset writer's models, so a shipped source without such a model is not
  // visited. The source of the shared materials has its own test below.
  for (const auto& expected : asset_writer::SampleModels()) {
    const fs::path source = kShippedAssets / model_sources::kSourceFolder / (expected->GetName() + ".zev");
    ASSERT_TRUE(fs::is_regular_file(source)) << source;
    const auto seen = converter.ImportZev(source, nullptr);
    ASSERT_NE(seen, nullptr) << source;
    ExpectSameModel(*seen, *expected);
    ExpectSameMaterials(*seen, *expected);
  }
}

TEST(ShippedSources, TheSharedMaterialsConvertToThePlantMaterials) {
  ZevModelConverter converter = QuietConverter(kShippedAssets);
  const auto seen = converter.ImportZev(kShippedAssets / model_sources::kSourceFolder / model_sources::kMaterialsSource,
                                        nullptr);
  // A model used only as a holder for the materials, so that ExpectSameMaterials can compare them;
  // its groups are never looked at.
  geometry::CMF expected("materials");
  for (const auto& material : asset_writer::PlantMaterials()) expected.GetMaterials().emplace(material->name, material);
  ExpectSameMaterials(*seen, expected);
  // No meshes: the one group a scene without level-of-detail groups gets.
  ASSERT_EQ(seen->GetLodGroups().size(), 1u);
  EXPECT_TRUE(seen->GetLodGroups()[0].GetMeshes().empty());
  EXPECT_EQ(seen->GetCollisionModel(), nullptr);
}

// Two levels, the last without end, each with a mesh of two parts (which
// come back as a mesh each) and a hull in the other direction's order.
TEST(ShippedSources, AModelOfSeveralLevelsConvertsBackLevelByLevel) {
  test_support::ScratchFolder scratch;
  auto model = std::make_shared<geometry::CMF>("tree");
  auto bark = std::make_shared<geometry::Material>("bark");
  bark->diffuseColor = {0.3f, 0.2f, 0.1f};
  model->GetMaterials().emplace(bark->name, bark);
  geometry::CMF expected("tree");
  expected.GetMaterials() = model->GetMaterials();
  for (const float threshold : {10.0f, std::numeric_limits<float>::infinity()}) {
    geometry::LodGroup* group = model->GetLodGroup(model->AddLodGroup(threshold));
    // The expected model is built alongside. Where the written group gets one mesh of two parts,
    // this one gets two meshes of one part each.
    geometry::LodGroup* split = expected.GetLodGroup(expected.AddLodGroup(threshold));
    geometry::Mesh mesh;
    for (int p = 0; p < 2; ++p) {
      auto part = std::make_shared<geometry::MeshPart>();
      part->materialName = "bark";
      for (int i = 0; i < 3; ++i) {
        MeshVertex vertex;
        // Each coordinate tells one thing: x the level, y the part, z the corner. Corner 2 of part
        // 1 in the level of threshold 10 lies at (1, 1, 0.5), so a swapped level, part or corner
        // shows as a wrong position.
        vertex.position = {threshold == 10 ? 1.0f : 2.0f, static_cast<float>(p), 0.25f * static_cast<float>(i)};
        vertex.normal = {0, 1, 0};
        vertex.textureCoordinate = {0.5f * static_cast<float>(i), 0.75f};
        part->AddVertex(vertex);
      }
      mesh.AddPart(part);
      geometry::Mesh own;
      own.AddPart(part);
      split->AddMesh(own);
    }
    group->AddMesh(mesh);
  }
  auto collision = std::make_shared<geometry::CollisionModel>();
  collision->volumes.push_back(std::make_shared<geometry::ConvexHull>(
      "bark", std::vector<float3>{{1, 2, 3}, {-1, 0, 0.5f}, {0, -4, 0}, {0.125f, 0, 9}}));
  model->SetCollisionModel(collision);
  expected.SetCollisionModel(collision);

  const fs::path file = scratch.path / "Models" / "tree.zev";
  model_sources::WriteSceneFile([&model](ZevScene& scene) { model_sources::AddModelToScene(scene, *model); }, file,
                                scratch.path);
  ZevModelConverter converter = QuietConverter(scratch.path);
  const auto seen = converter.ImportZev(file, nullptr);
  ExpectSameModel(*seen, expected);
  ExpectSameMaterials(*seen, expected);
  // Checked against the constant as well: had AddLodGroup changed the infinite threshold, both
  // models would hold the same wrong value and still agree above.
  EXPECT_EQ(seen->GetLodGroups()[1].GetThreshold(), std::numeric_limits<float>::infinity());
}

// What the program writes now converts like what is shipped: the shipped
// sources are not stale against the asset writer.
TEST(ShippedSources, FreshlyWrittenSourcesConvertLikeTheShippedOnes) {
  test_support::ScratchFolder scratch;
  // Beside the shipped textures, which the sources name.
  fs::copy(kShippedAssets, scratch.path, fs::copy_options::recursive);
  // The copied sources must go before the new ones are written; otherwise a source that
  // WriteModelSources failed to write would be compared with its own copy.
  fs::remove_all(scratch.path / model_sources::kSourceFolder);
  model_sources::WriteModelSources(scratch.path);
  ZevModelConverter fresh = QuietConverter(scratch.path);
  ZevModelConverter shipped = QuietConverter(kShippedAssets);
  // The names come from the shipped folder, so a newly written source without a shipped
  // counterpart goes unnoticed here.
  for (const auto& entry : fs::directory_iterator(kShippedAssets / model_sources::kSourceFolder)) {
    // Beside the sources lies the record of the shipped models' measures.
    if (entry.path().extension() != ".zev") continue;
    const auto a = fresh.ImportZev(scratch.path / model_sources::kSourceFolder / entry.path().filename(), nullptr);
    const auto b = shipped.ImportZev(entry.path(), nullptr);
    // No rounding allowance is needed, since both sides have gone through the same source format
    // and the same converter.
    EXPECT_EQ(BytesOf(*a), BytesOf(*b)) << entry.path().filename();
    ExpectSameMaterials(*a, *b);
  }
}

// The game's start-up on a fresh copy of the shipped folder: every model
// and material file the asset writer made comes out of the sources, and
// the entities the writer gave the models keep their ids.
TEST(ShippedSources, LoadingAFreshCopyOfTheAssetsWritesTheAssetWritersFiles) {
  test_support::ScratchFolder scratch;
  const fs::path assets = scratch.path / "Assets";
  fs::copy(kShippedAssets, assets, fs::copy_options::recursive);
  const fs::path written = scratch.path / "written";
  // The reference files go into a folder beside the assets and not inside them, so the start-up
  // below cannot take them for its own.
  asset_writer::WriteSampleAssets(written);

  AssetManager manager;
  auto converter = std::make_shared<ZevModelConverter>(assets);
  converter->SetDumpOutput({});
  // The converter has to be in place before LoadGameAssets, whose work on the sources this test is
  // about.
  manager.SetModelConverter(converter);
  manager.LoadGameAssets(assets);

  // The loop goes over the reference folder: each material and model there must have its
  // counterpart in the loaded folder, while additional files in the loaded folder and files with
  // other extensions are passed over.
  for (const auto& entry : fs::directory_iterator(written)) {
    const fs::path name = entry.path().filename();
    if (name.extension() == ".mat") {
      // Materials must match byte for byte. Models are read back and compared by value instead,
      // because their positions and normals may differ by rounding.
      std::ifstream a(assets / name, std::ios::binary), b(entry.path(), std::ios::binary);
      ASSERT_TRUE(a) << name;
      EXPECT_EQ(std::string(std::istreambuf_iterator<char>(a), {}), std::string(std::istreambuf_iterator<char>(b), {}))
          << name;
    } else if (name.extension() == ".cmf") {
      geometry::CMF seen(""), expected("");
      std::ifstream a(assets / name, std::ios::binary), b(entry.path(), std::ios::binary);
      ASSERT_TRUE(a) << name;
      seen.Read(a);
      expected.Read(b);
      ExpectSameModel(seen, expected);
    }
  }
  AssetEntityManager entities(assets);
  for (const auto& model : asset_writer::SampleModels()) {
    // Here shipped is the entity from the asset writer's own output, and fresh the one from the
    // copied folder after the start-up. Both are looked up by the model's name, and their ids must
    // be equal.
    std::shared_ptr<Entity> shipped, fresh;
    ASSERT_TRUE(AssetEntityManager(written).FindByPath(model->GetName(), shipped));
    ASSERT_TRUE(entities.FindByPath(model->GetName(), fresh)) << model->GetName();
    EXPECT_EQ(fresh->GetId(), shipped->GetId()) << model->GetName();
  }
}

}  // namespace
