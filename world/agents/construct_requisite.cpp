/*
 * Decides from the assets behind two drawn models whether the one is a construction that accepts
 * the other as its item, looking each asset up afresh on every question.
 */
#include "world/agents/construct_requisite.h"

#include "assets/manager/asset_manager.h"

namespace world {

namespace {

std::shared_ptr<Entity> AssetOf(const Model& model) {
  std::shared_ptr<Entity> asset;
  if (!AssetManager::Instance()->GetEntity(model.modelAssetId, model.assetSource, asset)) return nullptr;
  return asset;
}

}  // namespace

std::shared_ptr<Construct> ConstructOf(const Model& model) {
  const auto asset = AssetOf(model);
  return asset ? asset->GetComponent<Construct>(Construct::kName) : nullptr;
}

int ItemAssetOf(const Model& model) {
  const auto asset = AssetOf(model);
  return asset && asset->GetComponent<Item>(Item::kName) ? asset->GetId() : -1;
}

bool ConstructTakes(const Model& construct, const Model& item) {
  const int itemAsset = ItemAssetOf(item);
  // Has to precede the cast below: as a uint32_t, -1 would become 4294967295 and be compared like
  // a real id.
  if (itemAsset < 0) return false;
  const auto requisites = ConstructOf(construct);
  return requisites && !requisites->requisites.empty() &&
         requisites->requisites.front().item == static_cast<uint32_t>(itemAsset);
}

}  // namespace world
