/*
 * Stores a construction as JSON text and reads it back. Read goes through ReadWholeJson directly,
 * since the kind's Import and Export keep the empty defaults.
 */
#include "assets/asset_components.h"

void Construct::Read(std::istream& in) {
  JsonParser json;
  // A broken text leaves the construct unchanged.
  if (!ReadWholeJson(in, json)) return;
  for (const JsonParser& entry : json.Get("Requisites").GetArray()) {
    Requisite requisite;
    requisite.type = entry.Get<int>("Type");
    requisite.quantity = entry.Get<unsigned int>("Quantity");
    requisite.item = entry.Get<unsigned int>("Item");
    requisites.push_back(requisite);
  }
  // Replaced, unlike the requisites: reading a record with two requisites twice gives four
  // requisites but one successor.
  successor = json.Get<unsigned int>("Successor");
  successorType = json.Get<int>("SuccessorType");
}

void Construct::Write(std::ostream& out) const {
  JsonParser list(JsonParser::kArray);
  for (const Requisite& requisite : requisites) {
    JsonParser entry;
    entry.Set<unsigned int>("Item", requisite.item);
    entry.Set<unsigned int>("Quantity", requisite.quantity);
    entry.Set<int>("Type", requisite.type);
    list.Append(entry);
  }
  JsonParser json;
  json.Set("Requisites", list);
  json.Set<unsigned int>("Successor", successor);
  json.Set<int>("SuccessorType", successorType);
  json.Write(out);
}
