#pragma once

// A conversion to another axis convention and unit held in one "Zev_Root"
// node between the scene's root node and its former children, and the
// baking of such nodes back into their children.

#include "scene/core/zev_system_unit.h"
#include "scene/core/zev_unit_conversion_options.h"
#include "scene/model/zev_axis_system.h"

class ZevNode;
class ZevScene;

// The name holds "Zev_Root" anywhere.
bool ZevIsZevRootNode(const ZevNode* node);
// Removes earlier "Zev_Root" nodes, then, unless the scene already uses the
// axes and unit, moves every child of the root under a new "Zev_Root" node
// carrying the conversion. False for a null scene.
bool ZevInsertZevRootNode(ZevScene* scene, const ZevAxisSystem& axis, const ZevSystemUnit& unit,
                          const ZevUnitConversionOptions& options = ZevUnitConversionOptions());
// Bakes each "Zev_Root" child of the root into its children, moves them to
// the root (last first) and destroys the node. Poses and settings stay.
bool ZevRemoveZevRootNodes(ZevScene* scene);
