#pragma once

#include <map>
#include <string>

#include "core/json_parser.h"

// Action value (a bit mask of player actions) -> virtual-key code or mouse
// button (1 left, 2 middle, 3 right). One input per action.
using BindingMap = std::map<int, int>;

// Reads an array of {"action": A, inputField: K} objects; fields read as
// integers ("38" and 38 alike, missing as 0); a later entry for the same
// action replaces the earlier one. Anything but an array gives no bindings.
BindingMap ReadBindings(const JsonParser& array, const std::string& inputField);

// [{"action":A,"key":K}, ...] in ascending order of action.
JsonParser WriteKeyBindings(const BindingMap& keyBindings);
