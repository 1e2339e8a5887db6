/*
 * Passes the shared kCoarserLevelShare threshold to the model's own level choice.
 */
#include "render/drawn_levels.h"

#include "geometry/cmf.h"

namespace render {

geometry::LodGroup* DrawnLodGroupAt(geometry::CMF& model, float distance) {
  return model.GetDrawnLodGroupAt(distance, kCoarserLevelShare);
}

}  // namespace render
