#pragma once

#include <array>
#include <cstddef>
#include <map>
#include <optional>
#include <string>

namespace GUI {

// The 26 style properties, in their fixed order.
enum class Property : std::size_t {
  Background, BackgroundColor, BackgroundPosition, BackgroundSize, Visibility,
  Width, Height, Width2, Height2, Margin, Padding, Border, BorderColor,
  FlowDirection, OverflowX, OverflowY, Justify, JustifySelf, AlignItems, AlignSelf,
  Wrap, Font, FontColor, FontSize, TextAlign, VerticalTextAlign,
};
inline constexpr std::size_t kPropertyCount = 26;

using Declarations = std::map<std::string, std::string>;
// Selector -> declarations, as a style sheet is parsed.
using StyleSheet = std::map<std::string, Declarations>;

// One value per property; an empty value means "not given at this level".
class Style {
 public:
  // Each of the 52 accepted names (hyphenated lower case and CamelCase) sets
  // its property, in ascending name order, so the lower-case form wins.
  static Style FromDeclarations(const Declarations& declarations);
  // The property a declaration name stands for, if any.
  static std::optional<Property> Find(const std::string& name);

  const std::string& Get(Property property) const { return values_[static_cast<std::size_t>(property)]; }
  void Set(Property property, std::string value) { values_[static_cast<std::size_t>(property)] = std::move(value); }

  // Non-empty properties of `other` replace these.
  void Merge(const Style& other);
  bool operator==(const Style&) const = default;

 private:
  std::array<std::string, kPropertyCount> values_;
};

Style Merged(const Style& base, const Style& overlay);

// Reads "selector { name: value; ... }" rules; see style_sheet.cpp.
StyleSheet ParseStyleSheet(const std::string& text);

}  // namespace GUI
