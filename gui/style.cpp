/*
 * Turns declarations into a Style with one slot per property and layers styles over each other. A
 * name is looked up in a table built once from kNames, and the Property found there is the index
 * of the slot that receives the value. Values stay plain text here; nothing checks them.
 */
#include "gui/style.h"

#include <utility>

namespace GUI {

namespace {

struct PropertyNames {
  const char* hyphenated;
  const char* camelCase;
};

// The row number is cast to Property, so the rows must keep the order of that enum. Swapping two
// rows would silently swap their properties.
constexpr std::array<PropertyNames, kPropertyCount> kNames = {{
    {"background", "Background"},
    {"background-color", "BackgroundColor"},
    {"background-position", "BackgroundPosition"},
    {"background-size", "BackgroundSize"},
    {"visibility", "Visibility"},
    {"width", "Width"},
    {"height", "Height"},
    {"width2", "Width2"},
    {"height2", "Height2"},
    {"margin", "Margin"},
    {"padding", "Padding"},
    {"border", "Border"},
    {"border-color", "BorderColor"},
    {"flow-direction", "FlowDirection"},
    {"overflow-x", "OverflowX"},
    {"overflow-y", "OverflowY"},
    {"justify", "Justify"},
    {"justify-self", "JustifySelf"},
    {"align-items", "AlignItems"},
    {"align-self", "AlignSelf"},
    {"wrap", "Wrap"},
    {"font", "Font"},
    {"font-color", "FontColor"},
    {"font-size", "FontSize"},
    {"text-align", "TextAlign"},
    {"vertical-text-align", "VerticalTextAlign"},
}};

const std::map<std::string, Property>& NameTable() {
  static const std::map<std::string, Property> table = [] {
    std::map<std::string, Property> names;
    for (std::size_t i = 0; i < kNames.size(); ++i) {
      names.emplace(kNames[i].hyphenated, static_cast<Property>(i));
      names.emplace(kNames[i].camelCase, static_cast<Property>(i));
    }
    return names;
  }();
  return table;
}

}  // namespace

std::optional<Property> Style::Find(const std::string& name) {
  const auto& table = NameTable();
  auto found = table.find(name);
  if (found == table.end()) return std::nullopt;
  return found->second;
}

Style Style::FromDeclarations(const Declarations& declarations) {
  Style style;
  for (const auto& [name, value] : declarations) {
    // Unknown names are skipped. With "Width: 10px" and "width: 20px" the capital sorts first, so
    // 20px is set last and stays.
    if (std::optional<Property> property = Find(name)) style.Set(*property, value);
  }
  return style;
}

void Style::Merge(const Style& other) {
  for (std::size_t i = 0; i < kPropertyCount; ++i) {
    // An empty value never overwrites, so an overlay can replace a property but not clear it.
    if (!other.values_[i].empty()) values_[i] = other.values_[i];
  }
}

Style Merged(const Style& base, const Style& overlay) {
  Style result = base;
  result.Merge(overlay);
  return result;
}

}  // namespace GUI
