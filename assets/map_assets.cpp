/*
 * Moves the settings of height maps and normal maps between their fields and JSON objects.
 */
#include "assets/asset_components.h"

void HeightMapAsset::Import(const JsonParser& json) {
  // The keys must match those in Export to the letter, or saved settings would not read back: the
  // field xSize goes by "Xsize", with a small s.
  xSize = json.Get<unsigned>("Xsize");
  ySize = json.Get<unsigned>("Ysize");
  scaleFactor = json.Get<float>("ScaleFactor");
  vertexSize = json.Get<unsigned>("VertexSize");
}

JsonParser HeightMapAsset::Export() const {
  JsonParser json(JsonParser::kObject);
  json.Set<unsigned>("Xsize", xSize);
  json.Set<unsigned>("Ysize", ySize);
  json.Set<float>("ScaleFactor", scaleFactor);
  json.Set<unsigned>("VertexSize", vertexSize);
  return json;
}

void NormalMapAsset::Import(const JsonParser& json) {
  xSize = json.Get<unsigned>("Xsize");
  ySize = json.Get<unsigned>("Ysize");
}

JsonParser NormalMapAsset::Export() const {
  JsonParser json(JsonParser::kObject);
  json.Set<unsigned>("Xsize", xSize);
  json.Set<unsigned>("Ysize", ySize);
  return json;
}
