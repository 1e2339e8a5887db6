/*
 * Checks how ProcessNode sorts the nodes of a scene into a model. It walks down from the root and
 * turns level-of-detail groups into the model's groups, meshes below a collision node into
 * volumes, and meshes outside both into entries of the caller's list. Most tests build a scene in
 * memory, run the walk and read the model or the list; one saves its scene and goes through
 * ImportZev, where the nested meshes end up in a single group. The last ones hang one mesh on two
 * nodes, which must give a result at each.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <limits>
#include <vector>

#include "geometry/convex_hull.h"
#include "geometry/cylinder.h"
#include "geometry/sphere.h"
#include "tests/support/scratch_folder.h"
#include "tests/tools/converter/zev/converter_scene_support.h"
#include "tools/converter/zev/zev_model_converter.h"

namespace {

using converter_test::TestScene;
using platform::math::float3;

using converter_test::kBox;

TEST(NodeWalk, LevelsTakeTheirThresholdsAndAMissingOneIsUnlimited) {
  TestScene test;
  ZevNode* group = test.AddNode(test.Root(), "tree");
  ZevLODGroup* lod = ZevLODGroup::Create(test.scene, "lod");
  group->SetNodeAttribute(lod);
  lod->AddThreshold(ZevDistance(10.0f, "cm"));
  lod->AddThreshold(ZevDistance(50.0f, "cm"));
  for (int i = 0; i < 3; ++i) {
    ZevNode* level = test.AddNode(group, "level" + std::to_string(i));
    // Level i gets i + 1 meshes, so the counts 1, 2 and 3 show which level a group came from.
    for (int k = 0; k <= i; ++k) test.AddTriangle(level, "mesh" + std::to_string(i) + std::to_string(k));
  }
  test.AddTriangle(test.Root(), "outside");  // outside every group: left out

  geometry::CMF model("tree");
  std::vector<geometry::Mesh> list;
  ZevModelConverter::ProcessNode(model, test.Root(), list);
  const auto& groups = model.GetLodGroups();
  ASSERT_EQ(groups.size(), 3u);
  EXPECT_EQ(groups[0].GetThreshold(), 10.0f);
  EXPECT_EQ(groups[1].GetThreshold(), 50.0f);
  EXPECT_EQ(groups[2].GetThreshold(), std::numeric_limits<float>::infinity());
  for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ(groups[i].GetMeshes().size(), i + 1);
}

TEST(NodeWalk, LevelNodesThatAreMeshesThemselvesGiveEmptyLevels) {
  TestScene test;
  ZevNode* group = test.AddNode(test.Root(), "g");
  group->SetNodeAttribute(ZevLODGroup::Create(test.scene, "lod"));
  // Only meshes below a level node are gathered, so a triangle on the level node itself leaves
  // that level in place but empty.
  for (int i = 0; i < 3; ++i) test.AddTriangle(group, "level" + std::to_string(i));
  geometry::CMF model("g");
  std::vector<geometry::Mesh> list;
  ZevModelConverter::ProcessNode(model, test.Root(), list);
  ASSERT_EQ(model.GetLodGroups().size(), 3u);
  for (const auto& group : model.GetLodGroups()) EXPECT_TRUE(group.GetMeshes().empty());
}

TEST(NodeWalk, CollisionMeshesBecomeVolumesByPolyType) {
  TestScene test;
  ZevNode* collision = test.AddNode(test.Root(), "collision");
  ZevMesh* cylinder = test.AddMesh(collision, "pillar", kBox, {{0, 1, 3, 2}});
  ZevNode* pillar = cylinder->GetNode(0);
  pillar->LclScaling.Set(ZevDouble3(3, 3, 3));
  pillar->LclTranslation.Set(ZevDouble3(1, 2, 3));
  TestScene::AddUserProperty(pillar, ZevBuiltInDataType::Integer, "PolyType").Set(0);
  ZevSurfaceLambert* rock = ZevSurfaceLambert::Create(test.scene, "rock");
  TestScene::AddMaterial(cylinder, rock);

  // Hung below the pillar, so its own scale of 0.5 comes on top of the pillar's 3 and it sits at
  // the same centre.
  ZevMesh* sphere = test.AddMesh(pillar, "ball", kBox, {{0, 1, 3, 2}});
  ZevNode* ball = sphere->GetNode(0);
  ball->LclScaling.Set(ZevDouble3(0.5, 0.5, 0.5));
  TestScene::AddUserProperty(ball, ZevBuiltInDataType::Integer, "PolyType").Set(1);

  ZevMesh* other = test.AddMesh(collision, "other", kBox, {{0, 1, 3, 2}});
  // A PolyType of 2 gives no volume, yet the walk still goes on to the children: the three volumes
  // are the pillar, the ball and the box below this node.
  TestScene::AddUserProperty(other->GetNode(0), ZevBuiltInDataType::Integer, "PolyType").Set(2);
  ZevMesh* hull = test.AddMesh(other->GetNode(0), "box", kBox, {{0, 1, 3, 2}});
  hull->GetNode(0)->LclTranslation.Set(ZevDouble3(10, 0, 0));

  geometry::CMF model("m");
  std::vector<geometry::Mesh> list;
  ZevModelConverter::ProcessNode(model, test.Root(), list);
  // Meshes below the collision node must not be listed for drawing as well.
  EXPECT_TRUE(list.empty());
  ASSERT_NE(model.GetCollisionModel(), nullptr);
  const auto& volumes = model.GetCollisionModel()->volumes;
  ASSERT_EQ(volumes.size(), 3u);

  const auto* c = dynamic_cast<const geometry::Cylinder*>(volumes[0].get());
  ASSERT_NE(c, nullptr);
  // The box runs from -1 to 1, so its height of 2 and radius of 1 become 6 and 3 at a scale of 3.
  EXPECT_EQ(c->axis, (float3{0, 6, 0}));
  EXPECT_EQ(c->radius, 3.0f);
  EXPECT_EQ(c->centre, (float3{1, 2, 3}));
  EXPECT_EQ(c->materialPath, "rock");

  const auto* s = dynamic_cast<const geometry::Sphere*>(volumes[1].get());
  ASSERT_NE(s, nullptr);
  EXPECT_FLOAT_EQ(s->radius, 1.5f);  // scaled by 3 and then 0.5
  EXPECT_EQ(s->centre, (float3{1, 2, 3}));
  // The ball has no material, and the one on the pillar above it is not passed down.
  EXPECT_EQ(s->materialPath, "");

  const auto* h = dynamic_cast<const geometry::ConvexHull*>(volumes[2].get());
  ASSERT_NE(h, nullptr);
  // The polygon names four points, but the hull takes all eight points of the mesh.
  ASSERT_EQ(h->GetPoints().size(), 8u);
  EXPECT_EQ(h->GetPoints()[0], (float3{9, -1, -1}));
  EXPECT_EQ(h->GetPoints()[7], (float3{11, 1, 1}));
}

TEST(NodeWalk, TheLastCollisionNodeWinsAndOnlyTheExactNameCounts) {
  TestScene test;
  test.AddMesh(test.AddNode(test.Root(), "collision"), "first", kBox, {{0, 1, 2}});
  test.AddMesh(test.AddNode(test.Root(), "Collision"), "capital", kBox, {{0, 1, 2}});
  test.AddMesh(test.AddNode(test.Root(), "collisions"), "longer", kBox, {{0, 1, 2}});
  ZevNode* second = test.AddNode(test.Root(), "ns:collision");
  // With the namespace set, the prefix does not count in the comparison and the node is taken as a
  // collision node.
  second->SetNameSpace(ZevString("ns"));
  test.AddMesh(second, "a", kBox, {{0, 1, 2}});
  test.AddMesh(second, "b", kBox, {{0, 1, 2}});

  geometry::CMF model("m");
  std::vector<geometry::Mesh> list;
  ZevModelConverter::ProcessNode(model, test.Root(), list);
  EXPECT_EQ(list.size(), 2u);  // "Collision" and "collisions" are plain nodes
  ASSERT_NE(model.GetCollisionModel(), nullptr);
  // Two volumes can only be a and b: the first node alone would give one, and both together three.
  EXPECT_EQ(model.GetCollisionModel()->volumes.size(), 2u);
}

// Meshes below meshes: each becomes a mesh of the model, in depth-first
// order, whatever lies between them.
TEST(NodeWalk, MeshesBelowMeshesEachBecomeAMesh) {
  struct Case {
    const char* name;
    // Parent of mesh k (-1 the root; below another mesh's node otherwise);
    // `plainBetween` puts a node without attribute between them.
    std::vector<int> parents;
    bool plainBetween;
  };
  // A mesh's parent must stand before it in the list, because its node is looked up among those
  // already built.
  const std::vector<Case> cases{
      {"a chain of eight", {-1, 0, 1, 2, 3, 4, 5, 6}, false},
      {"seven below one", {-1, 0, 0, 0, 0, 0, 0, 0}, false},
      {"two trees", {-1, 0, 1, -1, 3, 3, 5, 6}, false},
      {"plain nodes between", {-1, 0, 1, 2, 3, 4, 5, 6}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestScene test;
    std::vector<ZevNode*> nodes;
    for (std::size_t k = 0; k < c.parents.size(); ++k) {
      ZevNode* parent = c.parents[k] < 0 ? test.Root() : nodes[c.parents[k]];
      if (c.plainBetween && c.parents[k] >= 0) parent = test.AddNode(parent, "between" + std::to_string(k));
      // Mesh k starts at x = k and no node is moved, so the first corner's x tells which mesh it
      // is.
      const double x = static_cast<double>(k);
      ZevMesh* mesh = test.AddMesh(parent, "part" + std::to_string(k), {{x, 0, 0, 1}, {x + 1, 0, 0, 1}, {x, 1, 0, 1}},
                                   {{0, 1, 2}});
      nodes.push_back(mesh->GetNode(0));
    }
    geometry::CMF model("m");
    std::vector<geometry::Mesh> list;
    ZevModelConverter::ProcessNode(model, test.Root(), list);
    // Depth-first order of the parts: by their first corner's x.
    std::vector<float> firstX;
    for (const geometry::Mesh& mesh : list) firstX.push_back(mesh.GetParts().at(0)->vertices.at(0).position.x);
    std::vector<float> expected;
    // The expected order is worked out from the parents alone: each part comes before those below
    // it, and siblings in the order they were added. A std::function is needed because the lambda
    // calls itself.
    std::function<void(int)> visit = [&](int parent) {
      for (std::size_t k = 0; k < c.parents.size(); ++k) {
        if (c.parents[k] != parent) continue;
        expected.push_back(static_cast<float>(k));
        visit(static_cast<int>(k));
      }
    };
    visit(-1);
    // A part whose parents do not lead back to the root would be missing from the expected list,
    // so the count guards the table itself.
    ASSERT_EQ(expected.size(), 8u);
    EXPECT_EQ(firstX, expected);
  }
}

// Through the whole conversion of a saved source.
TEST(NodeWalk, ASavedSourceOfEightNestedPartsConvertsToEight) {
  test_support::ScratchFolder folder;
  {
    // The scene is destroyed at the end of this block, before the converter opens the file.
    TestScene test;
    ZevNode* parent = test.Root();
    for (int k = 0; k < 8; ++k) parent = test.AddTriangle(parent, "part" + std::to_string(k))->GetNode(0);
    ASSERT_TRUE(test.Save((folder / "nested.zev").string()));
  }
  ZevModelConverter converter(folder.path);
  converter.SetDumpOutput({});
  std::shared_ptr<geometry::CMF> model = converter.ImportZev(folder / "nested.zev", nullptr);
  ASSERT_EQ(model->GetLodGroups().size(), 1u);
  EXPECT_EQ(model->GetLodGroups()[0].GetMeshes().size(), 8u);
}

TEST(NodeWalk, AHullWithoutPointsIsLeftOutSoTheModelStaysReadable) {
  TestScene test;
  test.AddMesh(test.AddNode(test.Root(), "collision"), "empty", {}, {});
  geometry::CMF model("m");
  std::vector<geometry::Mesh> list;
  ZevModelConverter::ProcessNode(model, test.Root(), list);
  // The collision model itself is still made; only the volume for the empty mesh is missing.
  ASSERT_NE(model.GetCollisionModel(), nullptr);
  EXPECT_TRUE(model.GetCollisionModel()->volumes.empty());
}

// One mesh held by two nodes, each with a material of its own: the first
// at (3, 0, 0), the second below a parent at (0, 0, -3).
struct SharedMesh {
  ZevMesh* mesh;
  ZevNode* second;
};

SharedMesh AddSharedBox(TestScene& test, ZevNode* under) {
  ZevMesh* mesh = test.AddMesh(under, "first", kBox, {{0, 1, 3, 2}});
  mesh->GetNode(0)->LclTranslation.Set(ZevDouble3(3, 0, 0));
  TestScene::AddMaterial(mesh, ZevSurfaceLambert::Create(test.scene, "red"));
  ZevNode* parent = test.AddNode(under, "parent");
  parent->LclTranslation.Set(ZevDouble3(0, 0, -3));
  ZevNode* second = test.AddNode(parent, "second");
  // Attaching the same mesh again gives it a second node; the first stays node 0, which the form
  // of ExtractMesh without a node uses.
  second->SetNodeAttribute(mesh);
  // The material is added to this node, so the first copy keeps its own.
  second->AddMaterial(ZevSurfaceLambert::Create(test.scene, "blue"));
  return {mesh, second};
}

TEST(NodeWalk, AMeshHeldByTwoNodesIsCopiedToEachAtItsPlaceWithItsMaterial) {
  TestScene test;
  const SharedMesh shared = AddSharedBox(test, test.Root());
  ASSERT_EQ(shared.mesh->GetNodeCount(), 2);

  geometry::CMF model("m");
  std::vector<geometry::Mesh> list;
  ZevModelConverter::ProcessNode(model, test.Root(), list);
  ASSERT_EQ(list.size(), 2u);
  struct Copy {
    float3 first, last;
    const char* material;
  };
  // The polygon is 0, 1, 3, 2, so the first vertex is point 0 at (-1, -1, -1) and the last is
  // point 2 at (-1, 1, -1). Moved by 3 in x they become (2, -1, -1) and (2, 1, -1); moved by -3 in
  // z, (-1, -1, -4) and (-1, 1, -4).
  const Copy copies[] = {{{2, -1, -1}, {2, 1, -1}, "red"}, {{-1, -1, -4}, {-1, 1, -4}, "blue"}};
  for (std::size_t i = 0; i < 2; ++i) {
    SCOPED_TRACE(i);
    ASSERT_EQ(list[i].GetParts().size(), 1u);
    const geometry::MeshPart& part = *list[i].GetParts()[0];
    ASSERT_EQ(part.vertices.size(), 4u);
    EXPECT_EQ(part.vertices[0].position, copies[i].first);
    EXPECT_EQ(part.vertices[3].position, copies[i].last);
    EXPECT_EQ(part.materialName, copies[i].material);
  }
  // The form without a node still takes the first.
  const geometry::Mesh first = ZevModelConverter::ExtractMesh(model, shared.mesh);
  EXPECT_EQ(first.GetParts()[0]->vertices[0].position, copies[0].first);
}

TEST(NodeWalk, AHullHeldByTwoCollisionNodesIsAVolumeAtEach) {
  TestScene test;
  AddSharedBox(test, test.AddNode(test.Root(), "collision"));

  geometry::CMF model("m");
  std::vector<geometry::Mesh> list;
  ZevModelConverter::ProcessNode(model, test.Root(), list);
  ASSERT_NE(model.GetCollisionModel(), nullptr);
  const auto& volumes = model.GetCollisionModel()->volumes;
  ASSERT_EQ(volumes.size(), 2u);
  // Point 0 of the box, (-1, -1, -1), at each node's place.
  const float3 lowest[] = {{2, -1, -1}, {-1, -1, -4}};
  const char* material[] = {"red", "blue"};
  for (std::size_t i = 0; i < 2; ++i) {
    SCOPED_TRACE(i);
    // Neither node has a PolyType, which gives a hull.
    const auto* hull = dynamic_cast<const geometry::ConvexHull*>(volumes[i].get());
    ASSERT_NE(hull, nullptr);
    ASSERT_EQ(hull->GetPoints().size(), 8u);
    EXPECT_EQ(hull->GetPoints()[0], lowest[i]);
    EXPECT_EQ(hull->materialPath, material[i]);
  }
}

}  // namespace
