#include "world/environment/tree_model_builder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include "geometry/cylinder.h"
#include "tests/world/environment/plant_test_support.h"

namespace {

using platform::math::float3;
using platform::math::float4x4;

std::size_t WoodVertices(geometry::CMF& model, int group) {
  std::size_t count = 0;
  for (const auto& mesh : model.GetLodGroup(group)->GetMeshes()) {
    for (const auto& part : mesh.GetParts()) {
      if (part->materialName == "wood") count += part->vertices.size();
    }
  }
  return count;
}

// A leaf model of one mesh per group.
std::shared_ptr<geometry::CMF> LeafModel() { return plant_test::Triangle("leaf"); }

TEST(TreeModel, EightLevelsWithThresholds16To128AndAScaledCylinder) {
  auto tree = TreeModelBuilder::Build(0, 7.0f, 2, nullptr, nullptr);
  ASSERT_EQ(tree->GetLodGroups().size(), 8u);
  for (int i = 0; i < 8; ++i) EXPECT_EQ(tree->GetLodGroups()[static_cast<std::size_t>(i)].GetThreshold(), (i + 1) * 16.0f);
  EXPECT_EQ(tree->GetName(), "tree");
  auto collision = tree->GetCollisionModel();
  ASSERT_TRUE(collision);
  ASSERT_EQ(collision->volumes.size(), 1u);
  auto cylinder = std::dynamic_pointer_cast<geometry::Cylinder>(collision->volumes[0]);
  ASSERT_TRUE(cylinder);
  EXPECT_EQ(cylinder->radius, 0.05f);
  EXPECT_EQ(cylinder->axis.y, 7.0f);
  EXPECT_EQ(cylinder->centre.y, 3.5f);
  // Coarser levels hold fewer vertices.
  EXPECT_GT(WoodVertices(*tree, 0), WoodVertices(*tree, 7));
}

TEST(TreeModel, DepthZeroIsATrunkAloneWithoutLeaves) {
  BranchSegment trunk{{0, 0, 0}, {0, 1, 0}, 0.05f, 0, {}};
  TreeModelBuilder::GrowBranches(0, trunk, 0, float4x4::Identity());
  EXPECT_TRUE(trunk.children.empty());
  auto tree = TreeModelBuilder::Build(0, 1.0f, 0, LeafModel(), nullptr);
  for (int i = 0; i < 8; ++i) {
    const auto& meshes = tree->GetLodGroup(i)->GetMeshes();
    ASSERT_EQ(meshes.size(), 1u) << i;
    EXPECT_EQ(meshes[0].GetParts()[0]->materialName, "wood");
  }
  // Trunk of scale 1, level 0: sides max(3, 1/0.2 x 0.05 x pi) = 3, rings 5.
  EXPECT_EQ(WoodVertices(*tree, 0), 6u * 5 * 3);
}

TEST(TreeModel, ShapeOneDepthTwoHasFourByFourBranchesAndLeavesAtTheSecondLevel) {
  BranchSegment trunk{{0, 0, 0}, {0, 1, 0}, 0.05f, 0.031f, {}};
  TreeModelBuilder::GrowBranches(1, trunk, 2, float4x4::Identity());
  ASSERT_EQ(trunk.children.size(), 4u);
  for (const BranchSegment& child : trunk.children) {
    EXPECT_EQ(child.children.size(), 4u);
    EXPECT_NEAR(child.tipRadius, 0.62f * child.baseRadius, 1e-7f);
    // Attached at the trunk's tip with its tip radius.
    EXPECT_NEAR(child.baseRadius, 0.031f, 1e-7f);
    EXPECT_NEAR(child.start.y, 1.0f, 1e-5f);
    EXPECT_NEAR(child.GetLength(), 0.62f, 1e-5f);
    for (const BranchSegment& grandchild : child.children) EXPECT_TRUE(grandchild.children.empty());
  }
  int leaves = 0;
  MeshPartBuilder builder;
  TreeModelBuilder::BuildBranchGeometry(trunk, builder, [&leaves](float4x4) { ++leaves; }, 0, 0.5f, 2);
  EXPECT_EQ(leaves, 16);
  auto tree = TreeModelBuilder::Build(1, 0.5f, 2, LeafModel(), nullptr);
  // 16 leaf meshes and the wood mesh on every level.
  EXPECT_EQ(tree->GetLodGroup(0)->GetMeshes().size(), 17u);
  EXPECT_EQ(tree->GetLodGroup(7)->GetMeshes().size(), 17u);
}

TEST(TreeModel, ShortOrThinChildrenAreNeverGrown) {
  // Shape 0 children are half as long as the parent or less; under a
  // short parent they fall below 0.05.
  BranchSegment twig{{0, 0, 0}, {0, 1, 0}, 0.05f, 0, {}};
  TreeModelBuilder::GrowBranches(0, twig, 1, float4x4::Scaling({0.09f, 0.09f, 0.09f}));
  EXPECT_TRUE(twig.children.empty());
  // A parent of radius 0.001 gives children of radius at most 0.001.
  BranchSegment thin{{0, 0, 0}, {0, 1, 0}, 0.001f, 0, {}};
  TreeModelBuilder::GrowBranches(0, thin, 1, float4x4::Identity());
  EXPECT_TRUE(thin.children.empty());
}

TEST(TreeModel, ShapeZeroChildrenAttachAlongTheTrunkWithTheTableFactors) {
  BranchSegment trunk{{0, 0, 0}, {0, 1, 0}, 0.05f, 0, {}};
  TreeModelBuilder::GrowBranches(0, trunk, 1, float4x4::Identity());
  ASSERT_EQ(trunk.children.size(), 6u);
  const float attach[6] = {0.275f, 0.4f, 0.525f, 0.65f, 0.775f, 0.9f};
  const float length[6] = {0.471f, 0.4659f, 0.45f, 0.4326f, 0.4043f, 0.3375f};
  for (std::size_t k = 0; k < 6; ++k) {
    EXPECT_NEAR(trunk.children[k].start.y, attach[k], 1e-5f);
    EXPECT_NEAR(trunk.children[k].GetLength(), length[k], 1e-4f);
    EXPECT_NEAR(trunk.children[k].baseRadius, 0.05f * (1 - attach[k]), 1e-6f);
  }
}

TEST(TreeModel, SeedModelIsAddedToEveryLevel) {
  auto seed = LeafModel();
  auto tree = TreeModelBuilder::Build(2, 1.0f, 1, nullptr, seed);
  for (int i = 0; i < 8; ++i) EXPECT_EQ(tree->GetLodGroup(i)->GetMeshes().size(), 2u) << i;
}

// A seed pod as the game's are made: a closed ellipsoid of 4 rings of 7
// sides (56 triangles), 0.2 wide and 0.32 high, hanging below the origin.
geometry::Mesh SeedPod() {
  auto part = std::make_shared<geometry::MeshPart>();
  part->materialName = "seed_pod";
  const int rings = 4, sides = 7;
  for (int ring = 0; ring <= rings; ++ring) {
    const float polar = std::numbers::pi_v<float> * static_cast<float>(ring) / rings;
    for (int side = 0; side <= sides; ++side) {
      const float around = 2 * std::numbers::pi_v<float> * static_cast<float>(side) / sides;
      const float3 unit{std::sin(polar) * std::cos(around), std::cos(polar), std::sin(polar) * std::sin(around)};
      MeshVertex vertex;
      vertex.position = {unit.x * 0.1f, unit.y * 0.16f - 0.2f, unit.z * 0.1f};
      vertex.normal = unit;
      part->vertices.push_back(vertex);
    }
  }
  const auto at = [](int r, int s) { return static_cast<std::uint16_t>(r * (sides + 1) + s); };
  for (int ring = 0; ring < rings; ++ring) {
    for (int side = 0; side < sides; ++side) {
      part->indices.insert(part->indices.end(), {at(ring, side), at(ring, side + 1), at(ring + 1, side),
                                                 at(ring + 1, side), at(ring, side + 1), at(ring + 1, side + 1)});
    }
  }
  geometry::Mesh mesh;
  mesh.AddPart(part);
  return mesh;
}

// Triangles of the group's parts of one material.
std::size_t Triangles(const geometry::CMF& model, int group, const std::string& material) {
  std::size_t count = 0;
  for (const auto& mesh : model.GetLodGroups()[static_cast<std::size_t>(group)].GetMeshes()) {
    for (const auto& part : mesh.GetParts()) count += part->materialName == material ? part->indices.size() / 3 : 0;
  }
  return count;
}

// A seed pod hangs at every leaf tip of every level: the nearest level
// carries it whole, farther ones only what a pixel at their nearest
// distance shows of it (at scale 1 the pod is 12 pixels wide 16 away and
// under 2 at 128), the leaves as they are.
TEST(TreeModel, FarLevelsCarryTheSeedsAsCoarseAsAPixelThereShowsThem) {
  const geometry::Mesh pod = SeedPod();
  const auto small = TreeModelBuilder::LeavesWithSeed(LeafModel(), pod, 1.0f);
  const auto large = TreeModelBuilder::LeavesWithSeed(LeafModel(), pod, 7.0f);
  ASSERT_EQ(small->GetLodGroups().size(), static_cast<std::size_t>(TreeModelBuilder::kLevels));
  EXPECT_EQ(Triangles(*small, 0, "seed_pod"), 56u);
  std::size_t previous = 56;
  for (int i = 0; i < TreeModelBuilder::kLevels; ++i) {
    EXPECT_EQ(Triangles(*small, i, "leafy"), 1u) << i;
    const std::size_t seeds = Triangles(*small, i, "seed_pod");
    EXPECT_LE(seeds, previous) << i;
    EXPECT_GT(seeds, 0u) << "a pod of a few pixels still shows, level " << i;
    // Placed seven times larger, a pod keeps at least as much.
    EXPECT_GE(Triangles(*large, i, "seed_pod"), seeds) << i;
    previous = seeds;
  }
  // The pole triangles of no area go at once; the shape stays.
  EXPECT_GE(Triangles(*small, 1, "seed_pod"), 40u);
  EXPECT_LT(Triangles(*small, 7, "seed_pod"), Triangles(*small, 1, "seed_pod"));
  EXPECT_GT(Triangles(*large, 7, "seed_pod"), Triangles(*small, 7, "seed_pod"));

  // The tree places each level's leaves and seeds at its tips.
  auto tree = TreeModelBuilder::Build(1, 1.0f, 2, small, nullptr);
  EXPECT_EQ(Triangles(*tree, 0, "seed_pod"), 16u * 56);
  EXPECT_EQ(Triangles(*tree, 7, "seed_pod"), 16u * Triangles(*small, 7, "seed_pod"));
  EXPECT_EQ(Triangles(*tree, 7, "leafy"), 16u);
}

}  // namespace
