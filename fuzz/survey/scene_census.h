#pragma once

#include <array>
#include <cstdint>

class ZevScene;

namespace fuzz::survey {

// What an imported scene holds, counted, and a digest of all of it: two
// reads that build the same scene give the same census.
struct SceneCensus {
  enum Count {
    kNodes,           // below the root
    kPoints,          // control points of every geometry
    kPolygons,
    kPolygonVertices,
    kLayerValues,     // direct and index array items of every layer element
    kClusters,
    kWeights,         // control points the clusters hold
    kCurves,
    kKeys,
    kFrames,          // key times of all curves together
    kMarkers,
    kMaterials,
    kTextures,
    kStacks,
    kCountKinds,
  };
  static const char* Name(int count);
  // Whether fewer of it is data lost. Not the layer values, which follow
  // the statements around the data (an OBJ face after its "s" line has a
  // smoothing group, before it none), nor the keys, which the motion
  // readers thin where a channel holds still (a changed value moves where
  // it does): the frames and curves count those.
  static bool CountsData(int count) { return count != kLayerValues && count != kKeys; }

  std::array<long long, kCountKinds> counts{};
  // Names, kinds and transforms of the nodes, every geometry's points,
  // polygons and layer arrays, the clusters' links, indices and weights,
  // the curves' keys, the materials' colours, the textures' file names
  // (without their folder), the stacks and their takes' spans.
  uint64_t digest = 0;

  bool operator==(const SceneCensus& other) const { return counts == other.counts && digest == other.digest; }
};

SceneCensus TakeCensus(ZevScene& scene);

}  // namespace fuzz::survey
