#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "gui/gui_element.h"

// Readers of style values and the style computation over an element tree.
namespace GUI {

enum LengthUnit { kPixels = 0, kFraction = 1 };

// Lengths read from style sheets stop at +-kMaxStyleLength pixels and
// +-kMaxStyleFraction (10000%). Boxes stop at +-kMaxBoxPixels, so that a few
// of them still add up inside int.
inline constexpr float kMaxStyleLength = 1 << 20;
inline constexpr float kMaxStyleFraction = 100;
inline constexpr std::int64_t kMaxBoxPixels = std::int64_t{1} << 24;

// The pixel count rounded toward zero and clamped to +-kMaxBoxPixels; NaN
// gives 0.
std::int32_t ToPixels(double value);

// "12px" -> 12 pixels, "50%" -> 0.5 fraction, each clamped as above; anything
// else (NaN and infinities too) 0 pixels.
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
