/*
 * Turns an item into a JSON object and back. Import takes the text members raw and unquotes them,
 * while the mass is read as a number.
 */
#include "assets/asset_components.h"

void Item::Import(const JsonParser& json) {
  name = JsonParser::Unquote(json.Get("Name").text);
  description = JsonParser::Unquote(json.Get("Description").text);
  mass = json.Get<float>("Mass");
  sprite = JsonParser::Unquote(json.Get("Sprite").text);
}

JsonParser Item::Export() const {
  JsonParser json(JsonParser::kObject);
  json.SetString("Name", name);
  json.SetString("Description", description);
  json.Set<float>("Mass", mass);
  json.SetString("Sprite", sprite);
  return json;
}
