#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "geometry/cmf.h"
#include "platform/math/matrix.h"
#include "platform/math/vector.h"
#include "geometry/mesh_part_builder.h"

// One branch of a tree skeleton in model units before scaling; the root is
// the trunk from (0, 0, 0) to (0, 1, 0).
struct BranchSegment {
  platform::math::float3 start;
  platform::math::float3 end;
  float baseRadius = 0;
  float tipRadius = 0;
  std::vector<BranchSegment> children;

  float GetLength() const { return platform::math::Distance(start, end); }
};

// Generates a grown plant's model: a branch skeleton of shape 0, 1 or 2,
// drawn as tubes on eight levels of detail (thresholds 16 .. 128) with the
// leaf model at the tips of the last branch level and the seed model on
// every level, and one upright cylinder as collision model.
class TreeModelBuilder {
 public:
  using LeafPlacer = std::function<void(platform::math::float4x4)>;

  // Levels of detail of every tree.
  static constexpr int kLevels = 8;
  // Level i is drawn from (i * kLevelStep) to ((i + 1) * kLevelStep) away.
  static constexpr float kLevelStep = 16;
  // What one pixel spans at the distance 1: a little less than one of
  // 1080 rows over the shipped 60-degree view.
  static constexpr float kPixelAngle = 0.001f;

  // scale is the trunk's height, depth the branch levels below the trunk;
  // either model may be empty. The model is named "tree".
  static std::shared_ptr<geometry::CMF> Build(int shape, float scale, int depth,
                                              const std::shared_ptr<geometry::CMF>& leafModel,
                                              const std::shared_ptr<geometry::CMF>& seedModel);
  // Leaves with a seed hanging among them, for the trees of this scale:
  // group i, which level i of such a tree places at its leaf tips, holds the
  // leaf model's group i (the last one beyond its groups) and the seed
  // with the detail a pixel at the level's nearest distance cannot show
  // taken out (geometry::SimplifiedGroup); group 0 holds the seed whole.
  // Empty leaves give the seeds alone.
  static std::shared_ptr<geometry::CMF> LeavesWithSeed(const std::shared_ptr<geometry::CMF>& leaves,
                                                       const geometry::Mesh& seed, float scale);
  // Grows the branch's children, `depth` levels; transform places the branch
  // in the model (row vectors).
  static void GrowBranches(int shape, BranchSegment& branch, int depth, const platform::math::float4x4& transform);
  // Tubes of the branch and of its descendants down `levels` levels; the
  // last ones become leaves at their base.
  static void BuildBranchGeometry(const BranchSegment& branch, MeshPartBuilder& builder, const LeafPlacer& placeLeaf,
                                  int lod, float scale, int levels);
};
