#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace geometry {
class CMF;
class LodGroup;
}  // namespace geometry

namespace platform::gfx {
class Model;
}  // namespace platform::gfx

namespace render {

// A coarser level of detail is worth its own draw only where it leaves out
// a good share of the triangles: instances of one model at different levels
// are different draws, and a model whose far levels differ by a few
// triangles (a grown tree's levels past 32 differ by under a tenth) would
// cost a draw per level for nothing. A level with more than this share of
// the triangles of the nearer level drawn before it is drawn as that level.
// The same holds for the far instances' simplified models (DetailCellSize).
inline constexpr float kCoarserLevelShare = 0.8f;

// Whether a coarser model of `coarser` triangles is worth drawing apart
// from the finer one of `finer` triangles it would replace.
bool CoarserWorthADraw(std::uint64_t coarser, std::uint64_t finer);

// The triangles of a device model (every part, both passes).
std::uint64_t Triangles(const platform::gfx::Model& model);

// For each level of detail of the model, the index of the level drawn in
// its place: itself, or a nearer level that has at least as many
// triangles and not much more than it (see kCoarserLevelShare).
std::vector<std::size_t> DrawnLevels(const geometry::CMF& model);

// The level drawn at `distance` (the model's own choice for it mapped
// through `drawn`); none beyond the model's last level.
geometry::LodGroup* DrawnLodGroupAt(geometry::CMF& model, const std::vector<std::size_t>& drawn, float distance);

}  // namespace render
