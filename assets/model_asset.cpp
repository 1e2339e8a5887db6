/*
 * Holds a model's level-of-detail settings and moves them to and from JSON.
 */
#include <utility>

#include "assets/asset_components.h"

ModelAsset::ModelAsset(int lodSpacing, int lodCount, std::string effect)
    : lodSpacing(lodSpacing), lodCount(lodCount), effect(std::move(effect)) {
  // The table of models starts empty and stays out of the JSON: Import and Export do not touch it.
  lodModels.Resize(0, 0);
}

void ModelAsset::Import(const JsonParser& json) {
  lodSpacing = json.Get<int>("LodSpacing");
  lodCount = json.Get<int>("LodCount");
  effect = JsonParser::Unquote(json.Get("Effect").text);
}

JsonParser ModelAsset::Export() const {
  JsonParser json(JsonParser::kObject);
  json.Set<int>("LodSpacing", lodSpacing);
  json.Set<int>("LodCount", lodCount);
  json.SetString("Effect", effect);
  return json;
}
