/*
 * Converts bindings between their JSON list and a map keyed by action; the map's ordering gives
 * the written list its order.
 */
#include "app/input_bindings.h"

BindingMap ReadBindings(const JsonParser& array, const std::string& inputField) {
  BindingMap bindings;
  for (const JsonParser& element : array.GetArray()) {
    // Assignment, unlike insert, lets a later duplicate win.
    bindings[element.Get<int>("action")] = element.Get<int>(inputField);
  }
  return bindings;
}

JsonParser WriteKeyBindings(const BindingMap& keyBindings) {
  JsonParser array(JsonParser::kArray);
  for (const auto& [action, key] : keyBindings) {
    JsonParser binding;
    binding.Set<int>("action", action);
    binding.Set<int>("key", key);
    array.Append(binding);
  }
  return array;
}
