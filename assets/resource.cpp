/*
 * Streams a resource as one JSON object, with its products as an array of objects inside it.
 */
#include "assets/asset_components.h"

void Resource::Read(std::istream& in) {
  JsonParser json;
  // When no whole JSON can be read, the resource keeps its present values.
  if (!ReadWholeJson(in, json)) return;
  // Products are gathered apart first, so an exception from a later element leaves the resource's
  // own list unchanged.
  std::vector<Product> read;
  for (const JsonParser& element : json.Get("Products").GetArray()) {
    Product product;
    product.type = element.Get<int>("Type");
    product.quantity = element.Get<unsigned>("Quantity");
    product.item = element.Get<unsigned>("Item");
    read.push_back(product);
  }
  // The products read go behind those already held, two held and three read giving five, whereas
  // the fields below are overwritten.
  products.insert(products.end(), read.begin(), read.end());
  durability = json.Get<float>("Durability");
  directDeposit = json.Get<bool>("DirectDeposit");
  successor = json.Get<int>("Successor");
  successorType = json.Get<int>("SuccessorType");
}

void Resource::Write(std::ostream& out) const {
  JsonParser json(JsonParser::kObject);
  JsonParser array(JsonParser::kArray);
  for (const Product& product : products) {
    JsonParser element(JsonParser::kObject);
    element.Set<unsigned>("Item", product.item);
    element.Set<int>("Type", product.type);
    element.Set<unsigned>("Quantity", product.quantity);
    array.Append(element);
  }
  json.Set<JsonParser>("Products", array);
  json.Set<float>("Durability", durability);
  json.Set<bool>("DirectDeposit", directDeposit);
  json.Set<int>("Successor", successor);
  json.Set<int>("SuccessorType", successorType);
  json.Write(out);
}
