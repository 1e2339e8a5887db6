#pragma once
// Level-of-detail groups weighed and put together material by material, so
// that how one material is drawn never depends on the others: a plant's
// seeds do not decide how its leaves and wood are drawn.

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "geometry/lod_group.h"

namespace geometry {

// A material name and an alpha flag: the parts drawn alike.
using MaterialKey = std::pair<std::string, bool>;

// The triangles of each material of the group; a material without any is
// not listed.
std::map<MaterialKey, std::uint64_t> TrianglesByMaterial(const LodGroup& group);

// The materials of the group that have triangles, in the order of their
// first parts.
std::vector<MaterialKey> MaterialsInOrder(const LodGroup& group);

// Whether a coarser form of `coarser` triangles is worth a draw of its own
// in place of the finer one of `finer` it would replace: it has more, or
// at most `keptShare` of them.
bool CoarserWorthADraw(std::uint64_t coarser, std::uint64_t finer, float keptShare);

// A group of that threshold holding, for each entry in turn, the parts of
// that material in that group, with their meshes' transforms.
LodGroup GroupOfMaterials(float threshold, const std::vector<std::pair<MaterialKey, const LodGroup*>>& sources);

// The cell size next finer than `cellSize` in the sizes far views use:
// half of it, or 0 (every detail) where that is below `finestCellSize`.
float FinerCellSize(float cellSize, float finestCellSize);

}  // namespace geometry
