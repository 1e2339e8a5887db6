#pragma once

namespace geometry {
class CMF;
class LodGroup;
}  // namespace geometry

namespace render {

// A coarser level of detail is worth its own draw only where it leaves out
// a good share of the triangles: instances of one model at different levels
// are different draws, and a model whose far levels differ by a few
// triangles (a grown tree's levels past 32 differ by under a tenth) would
// cost a draw per level for nothing. A level with more than this share of
// the triangles of the nearer level drawn before it is drawn as that level.
// The same holds for the far instances' simplified models (DetailCellSize).
// Each material is weighed on its own (geometry::CMF::GetDrawnLodGroupAt,
// geometry::LodGroup::DetailGroup), so that one material's triangles, a
// plant's seeds, never decide how another, its leaves, is drawn.
inline constexpr float kCoarserLevelShare = 0.8f;

// The level drawn at `distance`: the model's own choice for it, each
// material drawn as a nearer level where this one leaves out too little of
// it; none beyond the model's last level.
geometry::LodGroup* DrawnLodGroupAt(geometry::CMF& model, float distance);

}  // namespace render
