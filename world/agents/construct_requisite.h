#pragma once

#include <memory>

#include "assets/asset_components.h"
#include "world/model_component.h"

namespace world {

// The Construct the model asset drawn by `model` carries; empty when none.
std::shared_ptr<Construct> ConstructOf(const Model& model);

// The id of the model asset drawn by `model` when that asset is an Item
// (what a construction can take); -1 when it is not.
int ItemAssetOf(const Model& model);

// Whether a construction drawn as `construct` takes the item drawn as
// `item` when the item touches it: the item is an Item and the
// construction's first requisite names its asset.
bool ConstructTakes(const Model& construct, const Model& item);

}  // namespace world
