#pragma once

#include <cstdint>
#include <vector>

#include "geometry/lod_group.h"
#include "geometry/mesh_vertex.h"

namespace geometry {

// Makes the triangles share vertices that are byte for byte the same, so a
// device shades each once: the vertices become those the indices use, each
// once, in the order first used, and the indices point at them. What is
// drawn does not change. Nothing changes when an index is out of range.
void WeldIdenticalVertices(std::vector<MeshVertex>& vertices, std::vector<std::uint16_t>& indices);

// The group's meshes with detail below `cellSize` (in the model's units)
// taken out, for drawing far away where a cell is at most a pixel wide: each
// part's positions, placed by its mesh's transform, are gathered in cubic
// cells of that size, the vertices of one cell and one facing (the axis and
// sign of the normal's largest component) become one, at their mean
// position with the first one's other attributes, and triangles left with
// fewer than three corners go. Each mesh of the result has the identity
// transform; parts left without triangles are dropped, so a tiny detached
// piece (a seed, a pebble) vanishes once it fits in a cell. A cell size of 0
// or less keeps every vertex (the identical ones welded).
LodGroup SimplifiedGroup(const LodGroup& group, float cellSize);

}  // namespace geometry
