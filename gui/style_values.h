#pragma once

#include <array>
#include <memory>
#include <string>

#include "gui/gui_element.h"

// Readers of style values and the style computation over an element tree.
namespace GUI {

enum LengthUnit { kPixels = 0, kFraction = 1 };

// "12px" -> 12 pixels, "50%" -> 0.5 fraction; anything else 0 pixels.
int ParseLength(const std::string& value, float& out);
// Word `index` 1, 3, 5, 7 (top, right, bottom, left); missing words repeat the last.
int ParseLengthList(const std::string& value, int index, float& out);
int ParseAlign(const std::string& value);  // 0 start, 1 center, 2 end
std::array<float, 4> ParseColor(const std::string& value);
int ParsePosition(const std::string& value);  // 0..7 clockwise from top-left, 8 centre
bool IsCover(const std::string& value);
bool IsHidden(const std::string& value);
bool IsWrap(const std::string& value);
int ParseFlowDirection(const std::string& value);  // 0 column, 1 row
std::string ImageName(const std::string& value);
std::string SpriteName(const std::string& value);
bool HasSprite(const std::string& value);

// The rule of `selector` as it applies to the element: ancestors' rules
// first, deeper ones overriding property by property.
Style ResolveRule(const GuiElement& element, const std::string& selector);
// Recomputes dirty elements of the subtree; true when any was recomputed.
bool ComputeStyles(GuiElement& element);

}  // namespace GUI
