/*
 * Reads the text of style values into numbers and flags, and works out each element's final style.
 * The readers don't report bad input; they fall back to a default such as 0 pixels or the start
 * alignment. ComputeStyles walks the tree and, for dirty elements, merges what ResolveRule
 * collects from the ancestors, with the element's own style on top.
 */
#include "gui/style_values.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <sstream>
#include <vector>

namespace GUI {

std::int32_t ToPixels(double value) {
  // NaN would pass through the clamp unchanged, and converting it to an integer is undefined. The
  // cast then drops the fraction: 12.9 gives 12 and -12.9 gives -12.
  if (std::isnan(value)) return 0;
  const double bound = static_cast<double>(kMaxBoxPixels);
  return static_cast<std::int32_t>(std::clamp(value, -bound, bound));
}

int ParseLength(const std::string& value, float& out) {
  std::istringstream in(value);
  float number = 0;
  std::string unit;
  out = 0;
  if (!(in >> number) || !std::isfinite(number)) return kPixels;
  in >> unit;
  if (unit == "px") {
    out = std::clamp(number, -kMaxStyleLength, kMaxStyleLength);
    return kPixels;
  }
  if (unit == "%") {
    out = std::clamp(number * 0.01f, -kMaxStyleFraction, kMaxStyleFraction);
    return kFraction;
  }
  // A number without a known unit ends here with out still 0, so "12" is 0 pixels, not 12.
  return kPixels;
}

int ParseLengthList(const std::string& value, int index, float& out) {
  std::istringstream in(value);
  std::vector<std::string> words;
  for (std::string word; in >> word;) words.push_back(word);
  out = 0;
  if (words.empty()) return kPixels;
  // Index 1, 3, 5, 7 becomes word 0, 1, 2, 3. For "4px 8px" index 5 wants word 2, which is cut
  // back to word 1 and gives 8px.
  std::size_t wanted = static_cast<std::size_t>((index - 1) / 2);
  if (wanted >= words.size()) wanted = words.size() - 1;
  return ParseLength(words[wanted], out);
}

int ParseAlign(const std::string& value) {
  if (value == "center") return 1;
  if (value == "end") return 2;
  return 0;
}

std::array<float, 4> ParseColor(const std::string& value) {
  if (value.empty()) return {0, 0, 0, 0};
  std::array<float, 4> color{};
  std::size_t position = 0;
  for (float& component : color) {
    while (position < value.size() && !std::isdigit(static_cast<unsigned char>(value[position]))) ++position;
    // Components the text doesn't give stay 1, so "1 0 0" becomes the opaque {1, 0, 0, 1}. Only an
    // empty value gives all zeros.
    component = 1;
    if (position >= value.size()) continue;
    std::size_t used = 0;
    try {
      component = std::stof(value.substr(position), &used);
    } catch (const std::exception&) {
      component = 1;
      // Steps past the digit that stof failed on, so that the next component doesn't start at the
      // same place.
      used = 1;
    }
    position += used;
  }
  return color;
}

int ParsePosition(const std::string& value) {
  static const char* const kNames[] = {"top-left", "top", "top-right", "right",
                                       "bottom-right", "bottom", "bottom-left", "left"};
  for (int i = 0; i < 8; ++i) {
    if (value == kNames[i]) return i;
  }
  return 8;
}

bool IsCover(const std::string& value) { return value == "cover"; }
bool IsHidden(const std::string& value) { return value == "hidden"; }
bool IsWrap(const std::string& value) { return value == "wrap"; }
int ParseFlowDirection(const std::string& value) { return value == "row" ? 1 : 0; }

// Without a colon find returns npos, and substr then keeps the whole text. "a:b" gives image "a"
// and sprite "b".
std::string ImageName(const std::string& value) { return value.substr(0, value.find(':')); }

std::string SpriteName(const std::string& value) {
  const std::size_t colon = value.find(':');
  return colon == std::string::npos ? std::string() : value.substr(colon + 1);
}

bool HasSprite(const std::string& value) { return value.find(':') != std::string::npos; }

Style ResolveRule(const GuiElement& element, const std::string& selector) {
  std::shared_ptr<GuiElement> parent = element.GetParent();
  auto own = element.styleRules.find(selector);
  if (own != element.styleRules.end()) {
    // The recursion reaches the root first. If the parent's rule has width 10px and height 5px and
    // this one width 20px, the result is width 20px and height 5px.
    return parent ? Merged(ResolveRule(*parent, selector), own->second) : own->second;
  }
  return parent ? ResolveRule(*parent, selector) : Style();
}

bool ComputeStyles(GuiElement& element) {
  bool changed = false;
  if (element.dirty) {
    element.computedStyle = Style();
    for (const std::string& name : element.classes) {
      element.computedStyle.Merge(ResolveRule(element, name));
      for (const std::string& pseudo : element.pseudoClasses) {
        // Pseudo-class rules follow directly after their own class, so a later class can still
        // override them.
        element.computedStyle.Merge(ResolveRule(element, name + ":" + pseudo));
      }
    }
    element.computedStyle.Merge(element.ownStyle);
    element.dirty = false;
    changed = true;
  }
  // The recursive call stands before "||" so that a change in one child doesn't skip its siblings.
  // Each child goes by its own dirty flag, even when its parent was just recomputed.
  for (const auto& child : element.children) changed = ComputeStyles(*child) || changed;
  return changed;
}

}  // namespace GUI
