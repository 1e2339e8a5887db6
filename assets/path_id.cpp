/*
 * Keeps an asset's path as one JSON string, unquoted again on import.
 */
#include "assets/asset_components.h"

void PathID::Import(const JsonParser& json) { path = JsonParser::Unquote(json.Get("Path").text); }

JsonParser PathID::Export() const {
  JsonParser json(JsonParser::kObject);
  json.SetString("Path", path);
  return json;
}
