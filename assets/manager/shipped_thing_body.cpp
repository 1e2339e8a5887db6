/*
 * Builds convex hulls for a model by its name's entry among the shipped models, changing the model
 * only in the last step, once all conditions hold.
 */
#include "assets/manager/shipped_thing_body.h"

#include <memory>
#include <optional>

#include "geometry/cmf.h"
#include "geometry/collision_model.h"
#include "tools/converter/shipped_models.h"

bool CollideAsTheShippedThing(geometry::CMF& model, const ShippedModels& shipped) {
  if (const auto shape = model.GetCollisionModel(); shape && !shape->volumes.empty()) return false;
  const std::optional<ShippedModel> replaced = shipped.Find(model.GetName());
  if (!replaced || !replaced->hasVolumes || model.GetLodGroups().empty()) return false;
  auto hulls = std::make_shared<geometry::CollisionModel>(model.GetLodGroups().front());
  // Parts that yield no hull leave the model as it was.
  if (hulls->volumes.empty()) return false;
  model.SetCollisionModel(std::move(hulls));
  return true;
}
