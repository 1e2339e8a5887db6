/*
 * Converts an asset's spheres, axis-aligned boxes and oriented boxes to JSON and back. Export
 * passes each list to SetShapes with a small function that builds one shape's object, and Import
 * walks the same three arrays and adds to the lists. The key names are spelled separately on both
 * sides, so a change to one needs the same change in the other, or stored shapes are lost on
 * reading.
 */
#include "assets/asset_components.h"

namespace {

using platform::math::float3;
using platform::math::quaternion;

JsonParser Float3Json(float3 v) {
  JsonParser json(JsonParser::kObject);
  json.Set<float>("x", v.x);
  json.Set<float>("y", v.y);
  json.Set<float>("z", v.z);
  return json;
}

JsonParser QuaternionJson(quaternion q) {
  // An orientation of (0, 0, 0, 1) takes its x, y and z members from Float3Json and gets w as the
  // fourth.
  JsonParser json = Float3Json({q.x, q.y, q.z});
  json.Set<float>("w", q.w);
  return json;
}

float3 ReadFloat3(const JsonParser& json) {
  return {json.Get<float>("x"), json.Get<float>("y"), json.Get<float>("z")};
}

quaternion ReadQuaternion(const JsonParser& json) {
  return {json.Get<float>("x"), json.Get<float>("y"), json.Get<float>("z"), json.Get<float>("w")};
}

// Sets `key` to an array of one object per shape; nothing for no shapes.
template <class Shape, class ToJson>
void SetShapes(JsonParser& json, const std::string& key, const std::vector<Shape>& shapes, ToJson toJson) {
  // Leaving the key out pairs with the HasMember tests in Import: an asset with one sphere and no
  // boxes exports only "BoundingSpheres" and adds no boxes when read back.
  if (shapes.empty()) return;
  JsonParser array(JsonParser::kArray);
  for (const Shape& shape : shapes) array.Append(toJson(shape));
  json.Set<JsonParser>(key, array);
}

}  // namespace

void CollisionAsset::Import(const JsonParser& json) {
  // An absent key leaves its list as it was. Importing a record with one sphere twice gives two
  // spheres, since nothing is cleared first.
  if (json.HasMember("BoundingSpheres")) {
    for (const JsonParser& element : json.Get("BoundingSpheres").GetArray()) {
      boundingSpheres.push_back({ReadFloat3(element.Get("Center")), element.Get<float>("Radius")});
    }
  }
  if (json.HasMember("AxisAlignedBoxes")) {
    for (const JsonParser& element : json.Get("AxisAlignedBoxes").GetArray()) {
      axisAlignedBoxes.push_back({ReadFloat3(element.Get("Center")), ReadFloat3(element.Get("Extents"))});
    }
  }
  if (json.HasMember("OrientedBoxes")) {
    for (const JsonParser& element : json.Get("OrientedBoxes").GetArray()) {
      orientedBoxes.push_back({ReadFloat3(element.Get("Center")), ReadFloat3(element.Get("Extents")),
                               ReadQuaternion(element.Get("Orientation"))});
    }
  }
}

JsonParser CollisionAsset::Export() const {
  JsonParser json(JsonParser::kObject);
  SetShapes(json, "BoundingSpheres", boundingSpheres, [](const platform::math::BoundingSphere& s) {
    JsonParser element(JsonParser::kObject);
    element.Set<JsonParser>("Center", Float3Json(s.center));
    element.Set<float>("Radius", s.radius);
    return element;
  });
  SetShapes(json, "AxisAlignedBoxes", axisAlignedBoxes, [](const platform::math::BoundingBox& b) {
    JsonParser element(JsonParser::kObject);
    element.Set<JsonParser>("Center", Float3Json(b.center));
    element.Set<JsonParser>("Extents", Float3Json(b.extents));
    return element;
  });
  SetShapes(json, "OrientedBoxes", orientedBoxes, [](const platform::math::BoundingOrientedBox& b) {
    JsonParser element(JsonParser::kObject);
    element.Set<JsonParser>("Center", Float3Json(b.center));
    element.Set<JsonParser>("Extents", Float3Json(b.extents));
    element.Set<JsonParser>("Orientation", QuaternionJson(b.orientation));
    return element;
  });
  return json;
}
