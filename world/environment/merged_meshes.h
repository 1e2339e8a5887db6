#pragma once

#include "geometry/cmf.h"

namespace world {

// Turns every level of detail of the model into one mesh per material (and
// alpha flag): each mesh's parts are placed by its transform and appended
// to the part of their material, a new part begun where 16-bit indices run
// out. What the model shows is unchanged; drawing it takes a call per
// material instead of one per mesh (a tree has a mesh per leaf).
void MergeMeshesByMaterial(geometry::CMF& model);

}  // namespace world
