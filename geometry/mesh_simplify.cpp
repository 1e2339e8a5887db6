/*
 * Thins out meshes for distant drawing by merging vertices. SimplifiedGroup copies each part's
 * vertices and places their positions, then ClusterPart merges those sharing a grid cell and
 * facing; without a positive cell size, or with an index out of range, the part goes to
 * WeldIdenticalVertices instead. Results go into new parts and meshes, so the source group is left
 * as it was.
 */
#include "geometry/mesh_simplify.h"

#include <cmath>
#include <cstring>
#include <memory>
#include <string_view>
#include <unordered_map>

#include "geometry/mesh.h"
#include "geometry/mesh_part.h"

namespace geometry {

namespace math = platform::math;

namespace {

// Compares stored bytes, not values: 0.0 and -0.0 differ, while a NaN matches the same NaN, unlike
// under operator==.
struct SameBytes {
  bool operator()(const MeshVertex* a, const MeshVertex* b) const {
    return std::memcmp(a, b, sizeof(MeshVertex)) == 0;
  }
};

// Hashes exactly the bytes SameBytes compares, as the map needs: equal keys must have equal
// hashes.
struct BytesHash {
  std::size_t operator()(const MeshVertex* vertex) const {
    return std::hash<std::string_view>{}(std::string_view(reinterpret_cast<const char*>(vertex), sizeof(MeshVertex)));
  }
};

// Has to pass before ClusterPart or the weld runs its loops, since both subscript by index without
// a further check.
bool IndicesInRange(const std::vector<MeshVertex>& vertices, const std::vector<std::uint16_t>& indices) {
  for (std::uint16_t index : indices) {
    if (index >= vertices.size()) return false;
  }
  return true;
}

// A cell of the grid and a facing: the axis of the normal's largest
// component, doubled, plus one when it is negative.
struct ClusterKey {
  std::int64_t x, y, z;
  int facing;
  bool operator==(const ClusterKey&) const = default;
};

struct ClusterHash {
  std::size_t operator()(const ClusterKey& key) const {
    std::size_t hash = std::hash<std::int64_t>{}(key.x);
    hash = hash * 1000003u ^ std::hash<std::int64_t>{}(key.y);
    hash = hash * 1000003u ^ std::hash<std::int64_t>{}(key.z);
    return hash * 31u + static_cast<std::size_t>(key.facing);
  }
};

// Ties go to x, then y: (1, 1, 0) gives 0 and (0, -2, 1) gives 3, while a zero normal gives 0.
// Since facing is part of the key, the front and back of a thin leaf do not merge even within one
// cell.
int FacingOf(math::float3 normal) {
  const float ax = std::fabs(normal.x), ay = std::fabs(normal.y), az = std::fabs(normal.z);
  if (ax >= ay && ax >= az) return normal.x < 0 ? 1 : 0;
  if (ay >= az) return normal.y < 0 ? 3 : 2;
  return normal.z < 0 ? 5 : 4;
}

// Floor keeps the cells around zero apart: with a cell size of 2, 1.5 falls in cell 0 and -0.5 in
// cell -1, where truncation would put both in cell 0. The size must be above 0, which
// SimplifiedGroup checks.
std::int64_t CellOf(float coordinate, float cellSize) {
  return static_cast<std::int64_t>(std::floor(static_cast<double>(coordinate) / static_cast<double>(cellSize)));
}

struct Cluster {
  math::float3 positionSum{0, 0, 0};
  math::float3 normalSum{0, 0, 0};
  std::uint32_t count = 0;
  std::uint32_t first = 0;  // the vertex whose other attributes it keeps
  std::int32_t index = -1;  // in the simplified part, once a kept triangle uses it
};

// Clusters the placed vertices of one part into `out`.
void ClusterPart(const std::vector<MeshVertex>& placed, const std::vector<std::uint16_t>& indices, float cellSize,
             MeshPart& out) {
  // Works in two passes, as a cluster's mean is known only once all its vertices are summed: first
  // every vertex joins a cluster, then the triangles are written.
  std::unordered_map<ClusterKey, std::uint32_t, ClusterHash> clusterOf;
  std::vector<Cluster> clusters;
  std::vector<std::uint32_t> vertexCluster(placed.size());
  for (std::uint32_t i = 0; i < placed.size(); ++i) {
    const MeshVertex& vertex = placed[i];
    const ClusterKey key{CellOf(vertex.position.x, cellSize), CellOf(vertex.position.y, cellSize),
                         CellOf(vertex.position.z, cellSize), FacingOf(vertex.normal)};
    // The offered value is the position the next cluster will take, and it is ignored when the key
    // exists, so map values stay valid positions in `clusters`.
    const auto [at, added] = clusterOf.try_emplace(key, static_cast<std::uint32_t>(clusters.size()));
    if (added) clusters.push_back({{0, 0, 0}, {0, 0, 0}, 0, i, -1});
    Cluster& cluster = clusters[at->second];
    cluster.positionSum = cluster.positionSum + vertex.position;
    cluster.normalSum = cluster.normalSum + vertex.normal;
    ++cluster.count;
    vertexCluster[i] = at->second;
  }
  const auto indexOf = [&](std::uint32_t clusterIndex) {
    Cluster& cluster = clusters[clusterIndex];
    // The output vertex is made on first use, so clusters touched only by dropped triangles leave
    // none behind.
    if (cluster.index < 0) {
      MeshVertex vertex = placed[cluster.first];
      vertex.position = cluster.positionSum * (1.0f / static_cast<float>(cluster.count));
      const float length = math::Length(cluster.normalSum);
      // Normals of one facing cannot cancel out, so a zero length means they were all zero. The
      // first vertex's normal then stays, as dividing would give NaN.
      if (length > 0) vertex.normal = cluster.normalSum * (1.0f / length);
      cluster.index = static_cast<std::int32_t>(out.vertices.size());
      out.vertices.push_back(vertex);
    }
    // The cast cannot wrap: each cluster written holds a vertex named by a 16-bit index, so there
    // are at most 65536, numbered 0 to 65535.
    return static_cast<std::uint16_t>(cluster.index);
  };
  for (std::size_t t = 0; t + 2 < indices.size(); t += 3) {
    const std::uint32_t a = vertexCluster[indices[t]], b = vertexCluster[indices[t + 1]], c = vertexCluster[indices[t + 2]];
    // Two corners in one cluster leave a triangle without area. The test comes before indexOf so
    // that it adds no vertices.
    if (a == b || b == c || a == c) continue;
    out.indices.push_back(indexOf(a));
    out.indices.push_back(indexOf(b));
    out.indices.push_back(indexOf(c));
  }
}

}  // namespace

void WeldIdenticalVertices(std::vector<MeshVertex>& vertices, std::vector<std::uint16_t>& indices) {
  // Without indices every vertex would count as unused and be removed, so such a part is left
  // alone.
  if (indices.empty() || !IndicesInRange(vertices, indices)) return;
  // The keys point into `vertices`, which must not change until the loop ends; the result is
  // therefore built apart and swapped in.
  std::unordered_map<const MeshVertex*, std::uint16_t, BytesHash, SameBytes> seen;
  seen.reserve(indices.size());
  std::vector<MeshVertex> welded;
  welded.reserve(vertices.size());
  std::vector<std::uint16_t> remapped(indices.size());
  for (std::size_t i = 0; i < indices.size(); ++i) {
    // If vertex 7 equals vertex 5, indices 5, 2, 7 become 0, 1, 0 and two vertices remain.
    const auto [at, added] = seen.try_emplace(&vertices[indices[i]], static_cast<std::uint16_t>(welded.size()));
    if (added) welded.push_back(vertices[indices[i]]);
    remapped[i] = at->second;
  }
  vertices.swap(welded);
  indices.swap(remapped);
}

LodGroup SimplifiedGroup(const LodGroup& group, float cellSize) {
  LodGroup simplified(group.GetThreshold());
  for (const Mesh& mesh : group.GetMeshes()) {
    const math::float4x4 transform = mesh.GetTransform();
    Mesh placedMesh;
    for (const std::shared_ptr<MeshPart>& part : mesh.GetParts()) {
      if (!part || part->vertices.empty() || part->indices.empty()) continue;
      std::vector<MeshVertex> placed = part->vertices;
      for (MeshVertex& vertex : placed) vertex.position = math::TransformPoint(vertex.position, transform);
      auto result = std::make_shared<MeshPart>();
      result->alpha = part->alpha;
      result->materialName = part->materialName;
      // A part with an index out of range takes the other branch, where the weld leaves it
      // unchanged as well.
      if (cellSize > 0 && IndicesInRange(placed, part->indices)) {
        ClusterPart(placed, part->indices, cellSize, *result);
      } else {
        result->vertices = std::move(placed);
        result->indices = part->indices;
        WeldIdenticalVertices(result->vertices, result->indices);
      }
      if (!result->indices.empty()) placedMesh.AddPart(std::move(result));
    }
    if (!placedMesh.GetParts().empty()) simplified.AddMesh(placedMesh);
  }
  return simplified;
}

}  // namespace geometry
