/*
 * Builds a plant's model in two passes. GrowBranches first derives a skeleton of unit height from
 * fixed rules, and BuildBranchGeometry then walks that one skeleton once per level of detail,
 * turning branches into tubes and the last generation into leaf placements. The scale enters only
 * in the second pass, so the growth limits hold for the unit-height tree whatever its final size.
 * LeavesWithSeed prepares a leaf model whose groups match those levels, to be placed by the same
 * walk.
 */
#include "world/environment/tree_model_builder.h"

#include <algorithm>
#include <cmath>

#include "core/numeric.h"
#include "geometry/cylinder.h"
#include "geometry/mesh_simplify.h"
#include "platform/math/quaternion.h"

namespace {

using platform::math::float3;
using platform::math::float4;
using platform::math::float4x4;

constexpr float kGoldenAngle = 2.3998277f;
constexpr float kPi = 3.14159265f;
constexpr float kTrunkRadius = 0.05f;
constexpr float kShortestBranch = 0.05f;
constexpr float kThinnestBranch = 0.001f;

// Where child i of n grows and how it is shaped.
struct ChildForm {
  float attachY;
  float pitch;
  float lengthFactor;
};

int ChildCount(int shape) { return shape == 1 ? 4 : shape == 2 ? 3 : 6; }

// Here i counts from 1, so g ends at exactly 1. For shape 0 the third of six children has g = 0.5:
// it attaches at 0.525 of the parent and is 0.45 times as long; the sixth attaches at 0.9 with
// length factor 0.5 - 0.1625 = 0.3375. Shape 1 puts all its children at the parent's tip, and only
// their yaw differs.
ChildForm FormOf(int shape, int i) {
  if (shape == 1) return {1.0f, 0.97f, 0.62f};
  const float g = static_cast<float>(i) / static_cast<float>(ChildCount(shape));
  const float bump = (g - 0.5f) * (g - 0.5f) * (g - 0.5f) * (g - 0.5f);
  return {0.15f + 0.75f * g, 0.6f, 0.5f - (0.1f * g + bump)};
}

// For shape 1 the radius shrinks by the same 0.62 as the length, and the trunk's 0.031 is 0.62 of
// 0.05. A child there starts at its parent's tip with that tip's radius, so the taper runs on
// without a step. The other shapes end in a point.
float ChildTipRadius(int shape, float baseRadius) { return shape == 1 ? 0.62f * baseRadius : 0.0f; }
float TrunkTipRadius(int shape) { return shape == 1 ? 0.031f : 0.0f; }

}  // namespace

std::shared_ptr<geometry::CMF> TreeModelBuilder::Build(int shape, float scale, int depth,
                                                       const std::shared_ptr<geometry::CMF>& leafModel,
                                                       const std::shared_ptr<geometry::CMF>& seedModel) {
  BranchSegment trunk{{0, 0, 0}, {0, 1, 0}, kTrunkRadius, TrunkTipRadius(shape), {}};
  GrowBranches(shape, trunk, depth, float4x4::Identity());

  auto model = std::make_shared<geometry::CMF>("tree");
  for (int i = 0; i < kLevels; ++i) {
    const int group = model->AddLodGroup(static_cast<float>(i + 1) * kLevelStep);
    const LeafPlacer placeLeaf = [&leafModel, &model, group, i](float4x4 m) {
      if (!leafModel || leafModel->GetLodGroups().empty()) return;
      for (const geometry::Mesh& mesh : leafModel->GetLodGroup(i)->GetMeshes()) {
        // The mesh is copied because the leaf model is placed many times, each time from its
        // untransformed form.
        geometry::Mesh copy(mesh);
        copy.ApplyTransform(m);
        model->AddMesh(copy, group);
      }
    };
    MeshPartBuilder builder;
    BuildBranchGeometry(trunk, builder, placeLeaf, i, scale, depth);
    geometry::Mesh wood;
    for (auto& part : builder.ToMeshParts("wood", false)) wood.AddPart(std::move(part));
    model->AddMesh(wood, group);
    if (seedModel && !seedModel->GetLodGroups().empty()) {
      for (const geometry::Mesh& mesh : seedModel->GetLodGroup(i)->GetMeshes()) model->AddMesh(mesh, group);
    }
  }
  auto collision = std::make_shared<geometry::CollisionModel>();
  collision->volumes.push_back(
      std::make_shared<geometry::Cylinder>(kTrunkRadius, float3{0, scale, 0}, float3{0, scale / 2, 0}, "wood"));
  model->SetCollisionModel(std::move(collision));
  return model;
}

std::shared_ptr<geometry::CMF> TreeModelBuilder::LeavesWithSeed(const std::shared_ptr<geometry::CMF>& leaves,
                                                                const geometry::Mesh& seed, float scale) {
  auto model = std::make_shared<geometry::CMF>("leaves");
  const bool leafy = leaves && !leaves->GetLodGroups().empty();
  for (int i = 0; i < kLevels; ++i) {
    const int group = model->AddLodGroup(static_cast<float>(i + 1) * kLevelStep);
    if (leafy) {
      for (const geometry::Mesh& mesh : leaves->GetLodGroup(i)->GetMeshes()) model->AddMesh(mesh, group);
    }
    // Placed at the leaf tips `scale` times larger; the tree's own scale
    // as it grows only makes the seed smaller still.
    const float pixel = kPixelAngle * static_cast<float>(i) * kLevelStep / scale;
    // Level 0 starts at distance 0, where the pixel size is 0 and nothing may be taken out. A
    // scale that is zero, negative or NaN gives no usable pixel size either, so the seed stays
    // whole. With scale 4, level 2 allows 0.001 * 2 * 16 / 4 = 0.008.
    if (i == 0 || !(scale > 0)) {
      model->AddMesh(seed, group);
      continue;
    }
    geometry::LodGroup whole(0);
    whole.AddMesh(seed);
    const geometry::LodGroup coarse = geometry::SimplifiedGroup(whole, pixel);
    for (const geometry::Mesh& mesh : coarse.GetMeshes()) model->AddMesh(mesh, group);
  }
  return model;
}

// Each child's transform is its own placement followed by its parent's, so lengths multiply down
// the generations. For shape 1 they run 0.62, 0.384 and so on; the sixth is about 0.057 and the
// seventh, about 0.035, falls under kShortestBranch, so growth ends there however large depth is.
void TreeModelBuilder::GrowBranches(int shape, BranchSegment& branch, int depth, const float4x4& transform) {
  const int count = ChildCount(shape);
  for (int i = 1; i <= count; ++i) {
    const ChildForm form = FormOf(shape, i);
    // The turn is 137.5 degrees from one child to the next, which keeps neighbours from growing in
    // line.
    const float yaw = static_cast<float>(i - 1) * kGoldenAngle;
    const float s = form.lengthFactor;
    const float4x4 local = float4x4::AffineTransformation(
        {s, s, s}, {0, 0, 0}, platform::math::quaternion::RotationRollPitchYaw(form.pitch, yaw, 0), {0, form.attachY, 0});
    const float4x4 childTransform = local * transform;
    BranchSegment child;
    child.start = platform::math::TransformPoint({0, 0, 0}, childTransform);
    child.end = platform::math::TransformPoint({0, 1, 0}, childTransform);
    child.baseRadius = Lerp(branch.baseRadius, branch.tipRadius, form.attachY);
    child.tipRadius = ChildTipRadius(shape, child.baseRadius);
    if (depth > 0 && child.GetLength() > kShortestBranch && child.baseRadius > kThinnestBranch) {
      GrowBranches(shape, child, depth - 1, childTransform);
      // Moved only after the recursion has filled in the child's own children.
      branch.children.push_back(std::move(child));
    }
  }
}

void TreeModelBuilder::BuildBranchGeometry(const BranchSegment& branch, MeshPartBuilder& builder,
                                           const LeafPlacer& placeLeaf, int lod, float scale, int levels) {
  const float detail = static_cast<float>(lod + 1) * 0.2f;
  // Coarser levels have a larger detail and so fewer sides and rings, with minimums that keep the
  // tube solid. With scale 10 and radius 0.05, level 0 gets 7 sides (7.85 cut down); level 7
  // computes 0 and is raised to 3.
  const int sides = std::max(3, static_cast<int>(scale / detail * branch.baseRadius * kPi));
  const int rings = std::max(1, static_cast<int>(branch.GetLength() * scale / detail));
  const float base = scale * branch.baseRadius, tip = scale * branch.tipRadius;
  builder.AddTube({branch.start * scale, branch.end * scale}, [base, tip](float& t) { return Lerp(base, tip, t); },
                  rings, sides);
  for (const BranchSegment& child : branch.children) {
    // Build passes its depth as levels. With depth 3, the first two generations become tubes and
    // the third, which has no children, becomes leaves.
    if (levels > 1 || (!child.children.empty() && child.GetLength() > static_cast<float>(lod) * 0.05f)) {
      BuildBranchGeometry(child, builder, placeLeaf, lod, scale, levels - 1);
      continue;
    }
    // Three perpendicular axes for the leaf: o points from the child's tip back to its base, u is
    // horizontal, and v completes the set. They form the rows of the matrix, multiplied by scale
    // so that the leaf grows with the tree.
    const float3 o = platform::math::Normalize(-platform::math::Normalize(child.end - child.start));
    const float3 u = platform::math::Normalize(platform::math::Cross({0, 1, 0}, o));
    const float3 v = platform::math::Cross(o, u);
    const float3 at = child.start * scale;
    placeLeaf(float4x4::FromRows(float4{u.x, u.y, u.z, 0} * scale, float4{v.x, v.y, v.z, 0} * scale,
                                 float4{o.x, o.y, o.z, 0} * scale, float4{at.x, at.y, at.z, 1}));
  }
}
