/*
 * Moves a material's friction, strength and density values between fields and a JSON object, each
 * as a double.
 */
#include "assets/asset_components.h"

void MaterialAsset::Import(const JsonParser& json) {
  staticFriction = json.Get<double>("staticFriction");
  dynamicFriction = json.Get<double>("dynamicFriction");
  compressiveStrength = json.Get<double>("compressiveStrength");
  tensileStrength = json.Get<double>("tensileStrength");
  density = json.Get<double>("density");
}

JsonParser MaterialAsset::Export() const {
  // Import looks up these same keys, so renaming one here alone would break reading back what was
  // written.
  JsonParser json(JsonParser::kObject);
  json.Set<double>("staticFriction", staticFriction);
  json.Set<double>("dynamicFriction", dynamicFriction);
  json.Set<double>("compressiveStrength", compressiveStrength);
  json.Set<double>("tensileStrength", tensileStrength);
  json.Set<double>("density", density);
  return json;
}
